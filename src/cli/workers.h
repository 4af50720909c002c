#pragma once
// A small pool: each worker takes the next unstarted item until none is left.

#include <cstddef>
#include <functional>

namespace cli {

// Calls work(i) once for every i below count, on at most `workers` threads
// (the caller's own when one is enough), and returns when all are done.
void RunOnWorkers(std::size_t count, unsigned workers,
                  const std::function<void(std::size_t)>& work);

}  // namespace cli

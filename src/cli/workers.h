#pragma once
// A small pool: each worker takes the next unstarted item until none is left.

#include <atomic>
#include <cstddef>
#include <functional>

namespace cli {

// Calls work(i) once for every i below count, on at most `workers` threads
// (the caller's own when one is enough), and returns when all are done.
// Once `stop` is set, no item is started any more.
void RunOnWorkers(std::size_t count, unsigned workers, const std::atomic<bool>& stop,
                  const std::function<void(std::size_t)>& work);

}  // namespace cli

#include "workers.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace cli {

void RunOnWorkers(std::size_t count, unsigned workers, const std::atomic<bool>& stop,
                  const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  const auto drain = [&] {
    for (std::size_t i = next++; i < count && !stop; i = next++) work(i);
  };
  if (count == 0) return;
  const std::size_t threads = std::clamp<std::size_t>(workers, 1, count);
  std::vector<std::jthread> pool;
  pool.reserve(threads - 1);
  // The caller is the first worker.
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(drain);
    } catch (const std::system_error&) {
      break;  // fewer threads than asked for still finish every item
    }
  }
  drain();
}

}  // namespace cli

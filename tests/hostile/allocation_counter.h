#pragma once
// Counts the bytes that operator new hands out in this test executable, so a
// test can tell how much a load took at its peak. Requests above a budget are
// refused as a system out of memory would refuse them, and the largest
// request is remembered, so that an attempt at a huge block shows even when
// the budget stopped it.

#include <cstddef>
#include <functional>

namespace hostile {

struct AllocationPeak {
  std::size_t PeakBytes = 0;       // most bytes held at once, above what was held before
  std::size_t LargestRequest = 0;  // the biggest single request, granted or not
};

// Runs `action` and reports its allocations; any single request above
// `budget` bytes fails (std::bad_alloc, or nullptr for the nothrow forms).
AllocationPeak MeasureAllocations(const std::function<void()>& action, std::size_t budget);

}  // namespace hostile

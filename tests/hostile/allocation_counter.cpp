/*
 * Replaces the global operator new and delete of the program so that memory use can be measured.
 * Each block comes from malloc with its size stored in front, and the running total, its peak and
 * the largest request are kept in atomics. MeasureAllocations resets the last two, sets a budget,
 * runs the action and reports the difference. The counters are shared by all threads, so
 * allocations made elsewhere meanwhile are counted too.
 */
#include "allocation_counter.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace hostile {
namespace {

// Each block carries its size in front, so delete can count it back; the
// header keeps the block aligned as malloc's own blocks are.
constexpr std::size_t kHeader = alignof(std::max_align_t);

std::atomic<std::size_t> g_current{0};
std::atomic<std::size_t> g_peak{0};
std::atomic<std::size_t> g_largest{0};
// SIZE_MAX means no limit, which holds whenever nothing is being measured.
std::atomic<std::size_t> g_budget{SIZE_MAX};

void* Allocate(std::size_t size) {
  std::size_t largest = g_largest.load();
  // A failed exchange reloads largest, so the loop ends once another thread has stored a higher
  // value.
  while (size > largest && !g_largest.compare_exchange_weak(largest, size)) {
  }
  // The largest request is noted before this refusal. The second test keeps kHeader + size from
  // wrapping round to a tiny block.
  if (size > g_budget.load() || size > SIZE_MAX - kHeader) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(kHeader + size));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<std::size_t*>(block) = size;
  const std::size_t now = g_current.fetch_add(size) + size;
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return block + kHeader;
}

void* AllocateOrThrow(std::size_t size) {
  void* block = Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void Release(void* pointer) {
  if (pointer == nullptr) return;
  auto* block = static_cast<unsigned char*>(pointer) - kHeader;
  g_current.fetch_sub(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

AllocationPeak MeasureAllocations(const std::function<void()>& action, std::size_t budget) {
  const std::size_t before = g_current.load();
  // The peak starts at what is already held: with 1000 bytes before and a peak of 5000, the result
  // is 4000. It cannot drop below zero, even if the action frees older blocks.
  g_peak.store(before);
  g_largest.store(0);
  g_budget.store(budget);
  try {
    action();
  } catch (...) {
    // Without this an escaping std::bad_alloc would leave the budget in force for the rest of the
    // program.
    g_budget.store(SIZE_MAX);
    throw;
  }
  g_budget.store(SIZE_MAX);
  return {g_peak.load() - before, g_largest.load()};
}

}  // namespace hostile

void* operator new(std::size_t size) { return hostile::AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return hostile::AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return hostile::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return hostile::Allocate(size);
}
void operator delete(void* block) noexcept { hostile::Release(block); }
void operator delete[](void* block) noexcept { hostile::Release(block); }
// The size passed in is ignored, since the header in front of the block already holds it.
void operator delete(void* block, std::size_t) noexcept { hostile::Release(block); }
void operator delete[](void* block, std::size_t) noexcept { hostile::Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { hostile::Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { hostile::Release(block); }

/*
 * Replaces the global operator new and delete of the program it is linked into. The new forms here
 * get their memory from malloc through FilledBlock, which sets the requested bytes to g_fill, and
 * the delete forms hand it back to free. SetAllocationFill changes the byte for later blocks only;
 * blocks already handed out keep their contents.
 */
#include "fill_allocations.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace fuzzing {
namespace {

std::uint8_t g_fill = 0;

void* FilledBlock(std::size_t size) {
  // A zero-size new must still return a non-null pointer, which malloc(0) need not do.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) std::memset(block, g_fill, size);
  return block;
}

void* FilledBlockOrThrow(std::size_t size) {
  void* block = FilledBlock(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void SetAllocationFill(std::uint8_t fill) { g_fill = fill; }

}  // namespace fuzzing

// malloc stays underneath, so the sanitizers still see every block.
void* operator new(std::size_t size) { return fuzzing::FilledBlockOrThrow(size); }
void* operator new[](std::size_t size) { return fuzzing::FilledBlockOrThrow(size); }
// The nothrow forms report failure as null, so they bypass FilledBlockOrThrow.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return fuzzing::FilledBlock(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return fuzzing::FilledBlock(size);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

#include "support/fill_allocations.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

// ASan (clang's or GCC's) calls a hook on every block it hands out; without
// it, glibc's allocation functions are wrapped here.
#if defined(__SANITIZE_ADDRESS__)
#define STEREO_FILL_BY_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STEREO_FILL_BY_HOOK 1
#endif
#endif

#ifdef STEREO_FILL_BY_HOOK
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// GCC's runtime has the hook but ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif
#else
#include <malloc.h>
#endif

namespace testing_support {
namespace {

// Only the head of a larger block is filled: filling it whole would make
// resident what a hostile header had the library reserve (libpng takes a
// chunk's claimed length at its word), while every picture the fuzz targets
// and tests decode stays far below.
constexpr std::size_t kMaxFilledBytes = std::size_t{64} << 20;

// Other threads (libFuzzer's own, an encoder's) allocate too.
std::atomic<unsigned char> g_fill = 0;
std::atomic<bool> g_filling = false;

#ifdef STEREO_FILL_BY_HOOK
// ASan writes its malloc_fill_byte (0xbe unless told otherwise) over the
// head of every block malloc and operator new return, before the hook runs,
// but not over calloc's. A large calloc block comes from a fresh mapping and
// is not cleared after the hook, so only blocks that start with ASan's fill
// are filled; a small calloc block that happens to is cleared afterwards.
constexpr unsigned char kAsanMallocFill = 0xbe;

void OnAllocation(const volatile void* block, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(const_cast<void*>(block));
  if (!g_filling || size == 0 || bytes[0] != kAsanMallocFill) return;
  std::memset(bytes, g_fill, std::min(size, kMaxFilledBytes));
}

void OnFree(const volatile void*) {}
#else
void* Filled(void* block) {
  if (block != nullptr && g_filling) {
    std::memset(block, g_fill, std::min(malloc_usable_size(block), kMaxFilledBytes));
  }
  return block;
}
#endif

}  // namespace

void SetAllocationFill(std::uint8_t fill) {
  g_fill = fill;
  g_filling = true;
#ifdef STEREO_FILL_BY_HOOK
  [[maybe_unused]] static const int installed =
      __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnFree);
#endif
}

void StopAllocationFill() { g_filling = false; }

}  // namespace testing_support

#ifndef STEREO_FILL_BY_HOOK
// glibc's own M_PERTURB fill skips the blocks its per-thread cache hands
// back, which are most small ones, so its functions are wrapped instead.
// calloc and free stay glibc's.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) noexcept { return testing_support::Filled(__libc_malloc(size)); }

void* realloc(void* block, std::size_t size) noexcept {
  using namespace testing_support;
  const std::size_t kept = block != nullptr ? malloc_usable_size(block) : 0;
  auto* grown = static_cast<unsigned char*>(__libc_realloc(block, size));
  if (grown != nullptr && g_filling) {
    const std::size_t now = std::min(malloc_usable_size(grown), kMaxFilledBytes);
    if (now > kept) std::memset(grown + kept, g_fill, now - kept);
  }
  return grown;
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  return testing_support::Filled(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  return testing_support::Filled(__libc_memalign(alignment, size));
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* aligned = testing_support::Filled(__libc_memalign(alignment, size));
  if (aligned == nullptr) return ENOMEM;
  *block = aligned;
  return 0;
}
}
#endif

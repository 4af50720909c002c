// The batch tool's streaming split against the window's on every input:
// both flips and both row orders must save the same bytes as the window's
// load, split and save, or refuse the file with the same message. Each of
// the three runs meets a heap filled with another byte, so a byte of an
// output that no input gave shows as a difference.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "large_picture.h"
#include "support/fill_allocations.h"
#include "support/split_paths.h"

namespace {

// Three splits of every input are kept to pictures that stay quick.
constexpr std::uint64_t kLargePixels = std::uint64_t{1} << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  if (fuzzing::ClaimsALargePicture(file, kLargePixels)) return 0;
  const bool flip = size % 2 == 1;
  testing_support::SetAllocationFill(0x00);
  const auto window = testing_support::WindowSplit(file, flip);
  for (const bool topDown : {false, true}) {
    testing_support::SetAllocationFill(topDown ? 0x5A : 0xA5);
    if (!(testing_support::StreamingSplit(file, flip, topDown) == window)) std::abort();
  }
  return 0;
}

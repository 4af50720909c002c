#include "frames/frames.h"

#include <bit>
#include <cstring>

namespace frames {
namespace {

static_assert(std::endian::native == std::endian::little,
              "pixels are handled as little-endian 32-bit words");

// Working on whole 32-bit words lets the compiler vectorise the loop; shifts
// and masks only, since SSE2 has no 32-bit multiply. The fourth byte is kept
// by the mask.
inline std::uint32_t RedToAll(std::uint32_t p) {
  return (p & 0xFFFF0000u) | ((p >> 8) & 0x0000FF00u) | ((p >> 16) & 0x000000FFu);
}

inline std::uint32_t BlueToAll(std::uint32_t p) {
  return (p & 0xFF0000FFu) | ((p << 8) & 0x0000FF00u) | ((p << 16) & 0x00FF0000u);
}

inline std::uint32_t GreenToAll(std::uint32_t p) {
  return (p & 0xFF00FF00u) | ((p >> 8) & 0x000000FFu) | ((p << 8) & 0x00FF0000u);
}

template <std::uint32_t (*Rewrite)(std::uint32_t)>
[[gnu::always_inline]] inline void RewriteRows(const PixelBuffer32& buffer) {
  // Copied out of the buffer: stores through a byte pointer could alias it,
  // and a width read afresh on every pixel keeps the loop from vectorising.
  const int width = buffer.Width;
  const int height = buffer.Height;
  if (width <= 0 || height <= 0) return;
  for (int r = 0; r < height; ++r) {
    std::uint8_t* row = buffer.Row(r);
    for (int x = 0; x < width; ++x) {
      std::uint32_t p;
      std::memcpy(&p, row + 4 * x, 4);
      p = Rewrite(p);
      std::memcpy(row + 4 * x, &p, 4);
    }
  }
}

}  // namespace

// A second build of each pass for processors with AVX2, picked at load time:
// on frames beyond the cache the wider loads keep more memory traffic in
// flight, which is what brings the pass up to the speed of memcpy.
[[gnu::target_clones("avx2", "default")]] void GreyFromRed(const PixelBuffer32& buffer) {
  RewriteRows<RedToAll>(buffer);
}
[[gnu::target_clones("avx2", "default")]] void GreyFromBlue(const PixelBuffer32& buffer) {
  RewriteRows<BlueToAll>(buffer);
}
[[gnu::target_clones("avx2", "default")]] void GreyFromGreen(const PixelBuffer32& buffer) {
  RewriteRows<GreenToAll>(buffer);
}

}  // namespace frames

#include "frames/frames.h"

#include <bit>
#include <cstring>

namespace frames {
namespace {

static_assert(std::endian::native == std::endian::little,
              "pixels are handled as little-endian 32-bit words");

// Working on whole 32-bit words lets the compiler vectorise the loop; the
// fourth byte is carried through unchanged by the mask.
inline std::uint32_t RedToAll(std::uint32_t p) {
  const std::uint32_t red = (p >> 16) & 0xFFu;
  return (p & 0xFF000000u) | (red * 0x010101u);
}

inline std::uint32_t BlueToAll(std::uint32_t p) {
  const std::uint32_t blue = p & 0xFFu;
  return (p & 0xFF000000u) | (blue * 0x010101u);
}

template <std::uint32_t (*Rewrite)(std::uint32_t)>
void RewriteRows(const PixelBuffer32& buffer) {
  if (buffer.Width <= 0 || buffer.Height <= 0) return;
  for (int r = 0; r < buffer.Height; ++r) {
    std::uint8_t* row = buffer.Row(r);
    for (int x = 0; x < buffer.Width; ++x) {
      std::uint32_t p;
      std::memcpy(&p, row + 4 * x, 4);
      p = Rewrite(p);
      std::memcpy(row + 4 * x, &p, 4);
    }
  }
}

}  // namespace

void GreyFromRed(const PixelBuffer32& buffer) { RewriteRows<RedToAll>(buffer); }
void GreyFromBlue(const PixelBuffer32& buffer) { RewriteRows<BlueToAll>(buffer); }

}  // namespace frames

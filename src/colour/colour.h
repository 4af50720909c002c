#pragma once
// The full-colour stereo pair recovered from a red/cyan anaglyph. The
// anaglyph holds the left view's red and the right view's green and blue;
// the channels each view lost are brought over from the other view where the
// two views match, and filled from the neighbourhood, guided by the channels
// that are present, where they do not (occlusions, picture edges, flat areas).
//
// Plain types only, so that callers need no OpenCV.

#include <cstdint>
#include <vector>

namespace colour {

// 3 bytes a pixel in the order blue, green, red; top row first, no padding.
struct TImage {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Bgr;
};

struct TColourPair {
  TImage Left, Right;
};

// Largest picture accepted, in pixels; the working buffers are sized from it.
inline constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

// Left: the anaglyph's red channel exactly, green and blue brought over from
// the right view. Right: the anaglyph's green and blue exactly, red brought
// over from the left view. A grey anaglyph (R = G = B everywhere) comes back
// as two copies of itself. Throws std::invalid_argument when the sizes and the
// byte count disagree, std::length_error above kMaxPixels.
TColourPair RecoverColourPair(const TImage& anaglyph);

}  // namespace colour

#pragma once
// The full-colour stereo pair recovered from an anaglyph. The anaglyph holds
// some channels of each view, as its scheme says (red/cyan: the left view's
// red, the right view's green and blue); the channels each view lost are
// brought over from the other view where the two views match, and filled
// from the neighbourhood, guided by the channels that are present, where they
// do not (occlusions, picture edges, flat areas).
//
// Plain types only, so that callers need no OpenCV.

#include <cstdint>
#include <vector>

#include "frames/scheme.h"

namespace colour {

// 3 bytes a pixel in the order blue, green, red; top row first, no padding.
struct TImage {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Bgr;
};

// The caller's pixels in TImage's layout, read and never written nor kept.
struct TImageView {
  int Width = 0, Height = 0;
  const std::uint8_t* Bgr = nullptr;
};

struct TColourPair {
  TImage Left, Right;
};

// Where the recovered views go: the caller's memory for a band of rows of
// each view, BandRows() (at least 1) rows of 3 * Width bytes one after
// another, filled and handed over band by band from the top. So the views
// never need to be whole in memory.
class TViewSink {
 public:
  virtual ~TViewSink() = default;
  virtual int BandRows() const = 0;
  virtual std::uint8_t* LeftBand() = 0;
  virtual std::uint8_t* RightBand() = 0;
  // Where the left view's disparity map goes, BandRows() rows of Width
  // values filled with the views' bands; nullptr: not wanted. A value is the
  // disparity in sixteenths of a pixel (x shows what the right view shows at
  // x - value / 16), 0 where the views were not matched or it is not positive.
  virtual std::uint16_t* DepthBand() { return nullptr; }
  // Rows y .. y + count - 1 of both views are in the bands' first `count`
  // rows; they are overwritten by the next band. False stops the recovery.
  virtual bool BandDone(int y, int count) = 0;
};

// Largest picture accepted, in pixels; the working buffers are sized from it.
inline constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

// Each view keeps the anaglyph's channels of it, as `scheme` names them (its
// grey passes are not used): exactly, unless they came through halved chroma
// (SharesFineDetail), which gave them luma's detail of the other view; that
// is taken out. Its lost channels are brought over from the other view. A
// grey anaglyph (R = G = B everywhere) comes back as two copies of itself.
// Returns false when the sink stopped it. Throws std::invalid_argument for a
// negative size, bands of no rows or a scheme whose views do not share out
// blue, green and red between them, std::length_error above kMaxPixels.
bool RecoverColourPair(const TImageView& anaglyph, const frames::TAnaglyphScheme& scheme,
                       TViewSink& sink);

// Both views whole, for tests and figures. Also throws std::invalid_argument
// when the sizes and the byte count disagree.
TColourPair RecoverColourPair(const TImage& anaglyph, const frames::TAnaglyphScheme& scheme);

}  // namespace colour

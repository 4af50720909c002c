#pragma once
// The pixel stages between the decoder and the encoders: the display
// rotation, a view's grey channel, and the views placed into a layout.
// Planes of one byte (grey) or three (blue, green, red) per pixel.

#include <cstddef>
#include <cstdint>

namespace film {

struct TSize {
  int Width, Height;
  bool operator==(const TSize&) const = default;
};

struct TPlane {
  std::uint8_t* Data;
  std::ptrdiff_t Stride;
  int Width, Height;
  int Bytes;  // per pixel: 1 or 3
};

struct TConstPlane {
  const std::uint8_t* Data;
  std::ptrdiff_t Stride;
  int Width, Height;
  int Bytes;
};

inline TConstPlane Const(const TPlane& plane) {
  return {plane.Data, plane.Stride, plane.Width, plane.Height, plane.Bytes};
}

// A layout's picture for views of `view` (TStereoFilmLayout); two films each
// have the view's size. A halved view keeps ceil(n / 2) of its n columns or
// rows, so nothing of an odd view is lost.
TSize LayoutSize(int layout, TSize view);

// 4:2:0 needs even sides: an odd side grows by one, filled by repeating the
// last column or row, which costs no bits at the edge and shows no border.
TSize EvenSize(TSize size);

// `dst` is `src` turned clockwise by quarterTurns (0 .. 3) quarter turns;
// its sides are swapped for odd turns.
void Rotate(const TConstPlane& src, int quarterTurns, const TPlane& dst);

// One byte per pixel: byte `channel` (0 blue, 1 green, 2 red) of each pixel
// of a three-byte plane, as it is or with `limitedRange` as the luma of
// that grey in H.264's limited range (16 + g * 219 / 255, rounded).
void ExtractChannel(const TConstPlane& bgr, int channel, bool limitedRange, const TPlane& dst);

// The luma ExtractChannel gives a grey level in the limited range.
constexpr std::uint8_t LimitedLumaOfGrey(int grey) {
  return static_cast<std::uint8_t>(16 + (grey * 219 + 127) / 255);
}

// `first` then `second` (left and right, or right and left when flipped)
// into `dst` in `layout`; `dst` may be larger than the layout (EvenSize), its
// extra column and row repeat the last. For two films `second` is unused.
void Compose(int layout, const TConstPlane& first, const TConstPlane& second, const TPlane& dst);

}  // namespace film

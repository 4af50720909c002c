/*
 * Copies, turns, shrinks and joins raw pixel planes that the caller has already allocated. An
 * input picture is rotated or reduced to one of its channels, and Compose then lays two such views
 * into one frame and pads what is left of it. Compose and LayoutSize branch on the same layout
 * values and have to agree, because the padding starts where LayoutSize says the views end.
 * Nothing here checks bounds or keeps state, so sizes, bytes per pixel and separate memory for
 * source and destination are the caller's to get right.
 */
#include "film/views.h"

#include <cstring>

#include "film/module.h"

namespace film {

namespace {

// Rounds up, 5 to 3 and 4 to 2. Compose places the second view at this offset, so it must equal
// the columns HalveAcross writes and the rows HalveDown writes.
int Half(int n) { return n / 2 + n % 2; }

std::uint8_t* At(const TPlane& plane, int x, int y) {
  return plane.Data + y * plane.Stride + static_cast<std::ptrdiff_t>(x) * plane.Bytes;
}
const std::uint8_t* At(const TConstPlane& plane, int x, int y) {
  return plane.Data + y * plane.Stride + static_cast<std::ptrdiff_t>(x) * plane.Bytes;
}

// Goes row by row since the two strides may differ. The length comes from src and the offset from
// dst, so both need the same Bytes.
void CopyRows(const TConstPlane& src, const TPlane& dst, int x0, int y0) {
  const std::size_t rowBytes = static_cast<std::size_t>(src.Width) * src.Bytes;
  for (int y = 0; y < src.Height; ++y) std::memcpy(At(dst, x0, y0 + y), At(src, 0, y), rowBytes);
}

// Each pair of columns averaged, rounding halves up; an odd last column kept.
// Grey planes, the usual case, have a loop of their own that the compiler
// turns into vector code.
void HalveAcross(const TConstPlane& src, const TPlane& dst, int x0, int y0) {
  const int bytes = src.Bytes, pairs = src.Width / 2;
  if (bytes == 1) {
    for (int y = 0; y < src.Height; ++y) {
      const std::uint8_t* in = At(src, 0, y);
      std::uint8_t* out = At(dst, x0, y0 + y);
      for (int x = 0; x < pairs; ++x)
        out[x] = static_cast<std::uint8_t>((in[2 * x] + in[2 * x + 1] + 1) >> 1);
      if (src.Width % 2) out[pairs] = in[src.Width - 1];
    }
    return;
  }
  for (int y = 0; y < src.Height; ++y) {
    const std::uint8_t* in = At(src, 0, y);
    std::uint8_t* out = At(dst, x0, y0 + y);
    // in[b + bytes] is the same channel of the next pixel. Both pointers move with the loop, so
    // afterwards they stand at the odd last pixel and its place.
    for (int x = 0; x < pairs; ++x, in += 2 * bytes, out += bytes)
      for (int b = 0; b < bytes; ++b)
        out[b] = static_cast<std::uint8_t>((in[b] + in[b + bytes] + 1) >> 1);
    if (src.Width % 2) std::memcpy(out, in, static_cast<std::size_t>(bytes));
  }
}

// Averages rows 2y and 2y + 1 byte by byte, whatever the pixel size: 10 and 13 give 24 >> 1 = 12.
// Of five rows, four make two and the fifth is copied to row 2.
void HalveDown(const TConstPlane& src, const TPlane& dst, int x0, int y0) {
  const std::size_t rowBytes = static_cast<std::size_t>(src.Width) * src.Bytes;
  for (int y = 0; y < src.Height / 2; ++y) {
    const std::uint8_t* top = At(src, 0, 2 * y);
    const std::uint8_t* bottom = At(src, 0, 2 * y + 1);
    std::uint8_t* out = At(dst, x0, y0 + y);
    for (std::size_t i = 0; i < rowBytes; ++i)
      out[i] = static_cast<std::uint8_t>((top[i] + bottom[i] + 1) >> 1);
  }
  if (src.Height % 2)
    std::memcpy(At(dst, x0, y0 + src.Height / 2), At(src, 0, src.Height - 1), rowBytes);
}

// Columns come before rows, so the copied last row already has its padded end and the corner is
// filled too. `used` must be at least one pixel each way.
void PadEdges(const TPlane& dst, TSize used) {
  const int bytes = dst.Bytes;
  for (int y = 0; y < used.Height; ++y)
    for (int x = used.Width; x < dst.Width; ++x)
      std::memcpy(At(dst, x, y), At(dst, used.Width - 1, y), static_cast<std::size_t>(bytes));
  const std::size_t rowBytes = static_cast<std::size_t>(dst.Width) * bytes;
  for (int y = used.Height; y < dst.Height; ++y)
    std::memcpy(At(dst, 0, y), At(dst, 0, used.Height - 1), rowBytes);
}

}  // namespace

TSize LayoutSize(int layout, TSize view) {
  switch (layout) {
    case kStereoFilmSideBySide:
      return {2 * view.Width, view.Height};
    case kStereoFilmSideBySideHalf:
      return {2 * Half(view.Width), view.Height};
    case kStereoFilmTopAndBottom:
      return {view.Width, 2 * view.Height};
    case kStereoFilmTopAndBottomHalf:
      return {view.Width, 2 * Half(view.Height)};
    default:
      return view;
  }
}

TSize EvenSize(TSize size) { return {size.Width + size.Width % 2, size.Height + size.Height % 2}; }

// `dst` must already have its final sides. For a 3 x 2 source and one turn, pixel (0, 0) lands at
// (1, 0) and (2, 1) at (0, 2).
void Rotate(const TConstPlane& src, int quarterTurns, const TPlane& dst) {
  const int bytes = src.Bytes, w = src.Width, h = src.Height;
  const auto n = static_cast<std::size_t>(bytes);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = At(src, 0, y);
    for (int x = 0; x < w; ++x, in += bytes) {
      switch (quarterTurns) {
        case 1:  // clockwise: the first row becomes the last column
          std::memcpy(At(dst, h - 1 - y, x), in, n);
          break;
        case 2:
          std::memcpy(At(dst, w - 1 - x, h - 1 - y), in, n);
          break;
        // The first row becomes the first column, running from the bottom up.
        case 3:
          std::memcpy(At(dst, y, w - 1 - x), in, n);
          break;
        default:
          std::memcpy(At(dst, x, y), in, n);
      }
    }
  }
}

namespace {

// The channel's place and the range as constants, so that the loop reads a
// fixed stride and the compiler makes vector code of it; the limited
// range's rounded g * 219 / 255 is (g * 1759 + 1006) >> 11 for every byte,
// which a table lookup would not let it vectorise.
template <int Channel, bool Limited>
void ExtractChannelAt(const TConstPlane& bgr, const TPlane& dst) {
  // The sizes in locals: read through the plane, the compiler must assume
  // each store to `out` may change them, and counts no iterations.
  const int width = bgr.Width, height = bgr.Height;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = At(bgr, 0, y);
    std::uint8_t* out = At(dst, 0, y);
    for (int x = 0; x < width; ++x) {
      const unsigned grey = in[3 * x + Channel];
      // Grey 0 gives 16, and 255 gives 16 + (449551 >> 11) = 235.
      out[x] = static_cast<std::uint8_t>(Limited ? 16 + ((grey * 1759 + 1006) >> 11) : grey);
    }
  }
}

template <bool Limited>
void ExtractChannelIn(const TConstPlane& bgr, int channel, const TPlane& dst) {
  switch (channel) {
    case 0:
      return ExtractChannelAt<0, Limited>(bgr, dst);
    case 1:
      return ExtractChannelAt<1, Limited>(bgr, dst);
    default:
      return ExtractChannelAt<2, Limited>(bgr, dst);
  }
}

}  // namespace

// Both choices are settled once per plane, which leaves the pixel loop without a branch.
void ExtractChannel(const TConstPlane& bgr, int channel, bool limitedRange, const TPlane& dst) {
  if (limitedRange) {
    ExtractChannelIn<true>(bgr, channel, dst);
  } else {
    ExtractChannelIn<false>(bgr, channel, dst);
  }
}

void Compose(int layout, const TConstPlane& first, const TConstPlane& second, const TPlane& dst) {
  const TSize view{first.Width, first.Height};
  switch (layout) {
    case kStereoFilmSideBySide:
      CopyRows(first, dst, 0, 0);
      CopyRows(second, dst, view.Width, 0);
      break;
    case kStereoFilmSideBySideHalf:
      HalveAcross(first, dst, 0, 0);
      HalveAcross(second, dst, Half(view.Width), 0);
      break;
    case kStereoFilmTopAndBottom:
      CopyRows(first, dst, 0, 0);
      CopyRows(second, dst, 0, view.Height);
      break;
    case kStereoFilmTopAndBottomHalf:
      HalveDown(first, dst, 0, 0);
      HalveDown(second, dst, 0, Half(view.Height));
      break;
    default:
      CopyRows(first, dst, 0, 0);
  }
  // Two 5 x 3 views side by side fill 10 x 3; in a 10 x 4 `dst` the fourth row repeats the third.
  PadEdges(dst, LayoutSize(layout, view));
}

}  // namespace film

#pragma once
// The pixel stage of the bitmap reader: one row converter per source layout
// and the two run-length decoders. Private to bmp_reader.cpp; everything here
// writes 32-bit pixels (blue, green, red, 0) into a bitmap's own storage.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/stream.h"

namespace graphics::bmp {

// One colour channel of a 16- or 32-bit pixel, found by its mask.
struct TChannel {
  std::uint32_t Mask = 0;
  int Shift = 0;  // of the mask's lowest bit
  int Drop = 0;   // low bits dropped from channels wider than 8 bits
  std::array<std::uint8_t, 256> Widen{};

  std::uint8_t Take(std::uint32_t pixel) const { return Widen[((pixel & Mask) >> Shift) >> Drop]; }
};

// The mask must be contiguous; the caller has checked that.
TChannel ChannelOf(std::uint32_t mask);

// True when the three masks can be decoded: each non-zero and contiguous,
// no two overlapping, none reaching past `bitCount` bits.
bool MasksAreUsable(const std::array<std::uint32_t, 3>& masks, int bitCount);

// A pixel ready to be stored: blue, green, red, 0.
using TPixel = std::array<std::uint8_t, 4>;

// Everything a row converter needs to know about the source layout. The
// palette always has 256 entries; those the file does not give are black, so
// an index past the colour table is black and never reads out of bounds.
struct TPixelLayout {
  int BitCount = 0;
  std::array<TPixel, 256> Palette{};
  TChannel Red, Green, Blue;  // 16 and 32 bits with masks
};

TPixelLayout PaletteLayout(int bitCount, const std::vector<TColourEntry>& table);
TPixelLayout MaskLayout(int bitCount, const std::array<std::uint32_t, 3>& masks);

// Converts the first `pixels` pixels of one file row into `out`.
using TRowConverter = void (*)(const TPixelLayout& layout, std::span<const std::uint8_t> row,
                               std::uint8_t* out, int pixels);
// 32 bits means 32 bits through masks: plain 32-bit rows need no converter.
TRowConverter ConverterFor(const TPixelLayout& layout);

// The storage rows of a converted bitmap (bottom row first) by their place in
// the file: file row 0 is the bottom row of a bottom-up file and the top row
// of a top-down one.
class TFileRows {
 public:
  TFileRows(TBitmap& bitmap, bool fileTopDown) : bitmap_(bitmap), flip_(fileTopDown) {}
  int Width() const { return bitmap_.Width(); }
  int Height() const { return bitmap_.Height(); }
  std::uint8_t* Row(int fileRow) {
    return bitmap_.StorageRow(flip_ ? bitmap_.Height() - 1 - fileRow : fileRow);
  }

 private:
  TBitmap& bitmap_;
  bool flip_;
};

enum class TRle { Rle8, Rle4 };

// Decodes at most `length` bytes of run-length data into rows that are
// already black. Runs and deltas past the right edge are clipped, a move past
// the last row ends decoding, and so does the end of the data.
void DecodeRle(TStream& stream, std::uint64_t length, TRle kind, const TPixelLayout& layout,
               TFileRows& rows);

}  // namespace graphics::bmp

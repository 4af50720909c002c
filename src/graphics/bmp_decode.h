#pragma once
// The pixel stage of the bitmap reader: one row converter per source layout
// and the two run-length decoders. Private to the reader; the converters
// write 32-bit pixels (blue, green, red, 0).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/rows.h"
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

enum class TRle { Rle8, Rle4 };

// Decodes at most `length` bytes of run-length data into the sink's rows,
// in file order. Runs and deltas past the right edge are clipped, a move
// past the last row ends decoding, and so do the end-of-bitmap code and the
// end of the data; pixels the code never reaches are black.
void DecodeRle(TStream& stream, std::uint64_t length, TRle kind, const TPixelLayout& layout,
               int width, int height, bool topDown, TRowSink& sink);

// A whole run-length picture as palette indices, one byte a pixel, for
// handing its rows out in another order than the file's.
struct TIndexFrame {
  std::vector<std::uint8_t> indices;
  std::vector<bool> skippedBits;  // only when no palette entry is black
  // File row `fileRow` as 32-bit pixels.
  void PaintRow(const TPixelLayout& layout, int fileRow, int width, std::uint8_t* out) const;
};
TIndexFrame DecodeRleIndices(TStream& stream, std::uint64_t length, TRle kind,
                             const TPixelLayout& layout, int width, int height);

}  // namespace graphics::bmp

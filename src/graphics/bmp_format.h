#pragma once
// The Windows bitmap file format in one place: the sizes and field offsets
// that the reader, the writer, the test builder and the benchmarks share.
// Offsets count from the start of their own header.

#include <cstddef>
#include <cstdint>

#include "graphics/le.h"

namespace graphics::bmp_format {

// BITMAPFILEHEADER, 14 bytes:
//   @0 bfType "BM", @2 bfSize u32, @6 bfReserved1 u16, @8 bfReserved2 u16, @10 bfOffBits u32
inline constexpr std::size_t kFileHeaderBytes = 14;
inline constexpr std::uint16_t kFileType = 0x4D42;  // "BM" read little-endian
inline constexpr std::size_t kBfType = 0;
inline constexpr std::size_t kBfSize = 2;
inline constexpr std::size_t kBfOffBits = 10;

// OS/2 1.x BITMAPCOREHEADER, 12 bytes:
//   @0 bcSize u32, @4 bcWidth u16, @6 bcHeight u16, @8 bcPlanes u16, @10 bcBitCount u16
inline constexpr std::uint32_t kCoreHeaderBytes = 12;
inline constexpr std::size_t kBcWidth = 4;
inline constexpr std::size_t kBcHeight = 6;
inline constexpr std::size_t kBcPlanes = 8;
inline constexpr std::size_t kBcBitCount = 10;

// BITMAPINFOHEADER, 40 bytes, and its longer forms:
//   @0 biSize, @4 biWidth i32, @8 biHeight i32 (negative: top row first), @12 biPlanes u16,
//   @14 biBitCount u16, @16 biCompression, @20 biSizeImage, @24 biXPelsPerMeter i32,
//   @28 biYPelsPerMeter i32, @32 biClrUsed, @36 biClrImportant,
//   @40 bV4RedMask, @44 bV4GreenMask, @48 bV4BlueMask (52-byte headers and more)
inline constexpr std::uint32_t kInfoHeaderBytes = 40;
// OS/2 2.x headers may be cut anywhere after biBitCount.
inline constexpr std::uint32_t kInfoMinBytes = 16;
// From 52 bytes on (V2, V3 56, V4 108, V5 124) the header holds its masks.
inline constexpr std::uint32_t kInfoV2Bytes = 52;
inline constexpr std::uint32_t kInfoV4Bytes = 108;
inline constexpr std::uint32_t kInfoV5Bytes = 124;
inline constexpr std::size_t kBiSize = 0;
inline constexpr std::size_t kBiWidth = 4;
inline constexpr std::size_t kBiHeight = 8;
inline constexpr std::size_t kBiPlanes = 12;
inline constexpr std::size_t kBiBitCount = 14;
inline constexpr std::size_t kBiCompression = 16;
inline constexpr std::size_t kBiSizeImage = 20;
inline constexpr std::size_t kBiXPelsPerMeter = 24;
inline constexpr std::size_t kBiYPelsPerMeter = 28;
inline constexpr std::size_t kBiClrUsed = 32;
inline constexpr std::size_t kBiClrImportant = 36;
inline constexpr std::size_t kBiRedMask = 40;
inline constexpr std::size_t kBiGreenMask = 44;
inline constexpr std::size_t kBiBlueMask = 48;

// Three masks (red, green, blue) after a 40-byte header with bit fields.
inline constexpr std::size_t kMaskBytes = 12;
// A colour-table entry: blue, green, red (and reserved outside OS/2 1.x).
inline constexpr std::size_t kEntryBytes = 4;
inline constexpr std::size_t kCoreEntryBytes = 3;

enum : std::uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3 };

// Where the pixels start in a file with a 40-byte header and `colours` entries.
constexpr std::uint32_t PixelOffset(std::uint32_t colours) {
  return static_cast<std::uint32_t>(kFileHeaderBytes + kInfoHeaderBytes + kEntryBytes * colours);
}

// Bytes of one stored row: bitCount * width bits rounded up to 32 bits.
constexpr std::uint64_t RowBytes(std::uint32_t bitCount, std::uint64_t width) {
  return (std::uint64_t{bitCount} * width + 31) / 32 * 4;
}

}  // namespace graphics::bmp_format

#pragma once
// A small builder for bitmap files, so that every test fixture is made in code
// and shows exactly the header values it is about.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct BmpLayout {
  std::uint32_t HeaderSize = 40;  // 12 gives the OS/2 core header
  std::int32_t Width = 1;
  std::int32_t Height = 1;  // negative: top row first
  std::uint16_t Planes = 1;
  std::uint16_t BitCount = 24;
  std::uint32_t Compression = 0;
  std::uint32_t SizeImage = 0;
  std::int32_t XPelsPerMeter = 0;
  std::int32_t YPelsPerMeter = 0;
  std::uint32_t ClrUsed = 0;
  std::uint32_t ClrImportant = 0;
  // Red, green, blue (and alpha) masks: after a 40-byte header when
  // Compression is 3, inside the header for larger headers.
  std::vector<std::uint32_t> Masks;
  // Colour table entries as 0xRRGGBB; written as 4 bytes (3 for OS/2).
  std::vector<std::uint32_t> Palette;
  // Bytes placed between the colour table and the pixel data.
  std::size_t Gap = 0;
  // When set, written as bfOffBits; otherwise the true offset.
  std::optional<std::uint32_t> OffBits;
  // The pixel data exactly as it stands in the file.
  std::vector<std::uint8_t> PixelData;
};

std::vector<std::uint8_t> BuildBmp(const BmpLayout& layout);

// Pixel data of an uncompressed picture given top row first as 0xRRGGBB
// values (24 bits) or 0xXXRRGGBB (32 bits), padded to 4 bytes a row and put
// in the order the height's sign asks for.
std::vector<std::uint8_t> PixelRows(int bitCount, int width, int height,
                                    const std::vector<std::uint32_t>& topDownPixels);

// Palette indices (1, 4 or 8 bits) given top row first, packed and padded.
std::vector<std::uint8_t> IndexRows(int bitCount, int width, int height,
                                    const std::vector<std::uint8_t>& topDownIndices);

// Little-endian writers for hand-made fixtures.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value);
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value);

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFile(const std::string& path);

}  // namespace testing_support

/*
 * Builds BMP files in memory from a BmpLayout, and moves byte vectors to and from disk. PixelRows
 * and IndexRows turn lists of pixels, top row first, into the stored rows that a caller puts into
 * PixelData; BuildBmp then joins file header, info header, masks, colour table, gap and pixels.
 * BuildBmp does not compare the layout's fields with each other or with the data, so a fixture can
 * claim a size or a colour count that its bytes do not bear out.
 */
#include "support/bmp_builder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "graphics/bmp_format.h"
#include "graphics/le.h"

namespace testing_support {

namespace fmt = graphics::bmp_format;
namespace le = graphics::le;

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  // The vector grows first and the address is taken afterwards, because resize may move the bytes.
  out.resize(out.size() + 2);
  le::PutU16(&out[out.size() - 2], value);
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.resize(out.size() + 4);
  le::PutU32(&out[out.size() - 4], value);
}

namespace {

// A compression the reader refuses; fixtures still carry its masks.
constexpr std::uint32_t kBiAlphaBitfields = 6;

// This header has 16-bit sizes, so the casts keep only the low half: a height of -5 would be
// stored as 65531. Compression, ClrUsed and the other later fields have no place here and are
// dropped.
std::vector<std::uint8_t> CoreHeader(const BmpLayout& s) {
  std::vector<std::uint8_t> info(fmt::kCoreHeaderBytes, 0);
  le::PutU32(&info[fmt::kBiSize], s.HeaderSize);
  le::PutU16(&info[fmt::kBcWidth], static_cast<std::uint16_t>(s.Width));
  le::PutU16(&info[fmt::kBcHeight], static_cast<std::uint16_t>(s.Height));
  le::PutU16(&info[fmt::kBcPlanes], s.Planes);
  le::PutU16(&info[fmt::kBcBitCount], s.BitCount);
  return info;
}

// All forty bytes are written, then cut to HeaderSize (OS/2 2.x headers may
// end anywhere) or padded with zeros; larger headers hold the masks.
std::vector<std::uint8_t> InfoHeader(const BmpLayout& s) {
  // A header of exactly forty bytes gets no masks here, since Tail writes them behind it. With a
  // HeaderSize of 108 and three masks the buffer starts at 52 bytes and is padded to 108 at the
  // end.
  const std::size_t masks = s.HeaderSize > fmt::kInfoHeaderBytes ? 4 * s.Masks.size() : 0;
  std::vector<std::uint8_t> info(fmt::kInfoHeaderBytes + masks, 0);
  le::PutU32(&info[fmt::kBiSize], s.HeaderSize);
  le::PutU32(&info[fmt::kBiWidth], static_cast<std::uint32_t>(s.Width));
  le::PutU32(&info[fmt::kBiHeight], static_cast<std::uint32_t>(s.Height));
  le::PutU16(&info[fmt::kBiPlanes], s.Planes);
  le::PutU16(&info[fmt::kBiBitCount], s.BitCount);
  le::PutU32(&info[fmt::kBiCompression], s.Compression);
  le::PutU32(&info[fmt::kBiSizeImage], s.SizeImage);
  le::PutU32(&info[fmt::kBiXPelsPerMeter], static_cast<std::uint32_t>(s.XPelsPerMeter));
  le::PutU32(&info[fmt::kBiYPelsPerMeter], static_cast<std::uint32_t>(s.YPelsPerMeter));
  le::PutU32(&info[fmt::kBiClrUsed], s.ClrUsed);
  le::PutU32(&info[fmt::kBiClrImportant], s.ClrImportant);
  for (std::size_t i = 0; i < masks / 4; ++i)
    le::PutU32(&info[fmt::kBiRedMask + 4 * i], s.Masks[i]);
  info.resize(s.HeaderSize, 0);
  return info;
}

// Masks after a 40-byte header, the colour table and the gap before the pixels.
std::vector<std::uint8_t> Tail(const BmpLayout& s, bool core) {
  std::vector<std::uint8_t> tail;
  const bool bitfields = s.Compression == fmt::kBiBitfields || s.Compression == kBiAlphaBitfields;
  // Larger headers already hold the masks, so writing them again would push the colour table 4
  // bytes back for each mask.
  if (!core && s.HeaderSize == fmt::kInfoHeaderBytes && bitfields) {
    for (std::uint32_t mask : s.Masks) PutU32(tail, mask);
  }
  const std::size_t entryBytes = core ? fmt::kCoreEntryBytes : fmt::kEntryBytes;
  for (std::uint32_t colour : s.Palette) {
    // Blue, green, red: the colour's bytes from the lowest, as it is stored.
    std::uint8_t entry[4] = {};
    // The mask clears the fourth byte: 0xFF8000 becomes 00 80 FF 00, of which a core header's
    // table takes just the first three.
    le::PutU32(entry, colour & 0xFFFFFF);
    tail.insert(tail.end(), entry, entry + entryBytes);
  }
  // The filler is not zero, so pixels read from inside the gap show up as 0xEE bytes.
  tail.resize(tail.size() + s.Gap, 0xEE);
  return tail;
}

}  // namespace

std::vector<std::uint8_t> BuildBmp(const BmpLayout& s) {
  const bool core = s.HeaderSize == fmt::kCoreHeaderBytes;
  const std::vector<std::uint8_t> info = core ? CoreHeader(s) : InfoHeader(s);
  const std::vector<std::uint8_t> tail = Tail(s, core);

  const std::size_t headers = fmt::kFileHeaderBytes + info.size() + tail.size();
  // The true start of the pixels, for example 14 + 40 = 54 without masks, table or gap. It counts
  // the palette entries really written, not ClrUsed, and a layout's own OffBits replaces it in the
  // header without moving the pixels.
  const auto offBits = static_cast<std::uint32_t>(headers);
  std::vector<std::uint8_t> out(headers + s.PixelData.size(), 0);
  le::PutU16(&out[fmt::kBfType], fmt::kFileType);
  le::PutU32(&out[fmt::kBfSize], static_cast<std::uint32_t>(out.size()));
  le::PutU32(&out[fmt::kBfOffBits], s.OffBits.value_or(offBits));
  auto at = std::copy(info.begin(), info.end(), out.begin() + fmt::kFileHeaderBytes);
  at = std::copy(tail.begin(), tail.end(), at);
  std::copy(s.PixelData.begin(), s.PixelData.end(), at);
  return out;
}

namespace {

std::size_t RowBytes(int bitCount, int width) {
  return static_cast<std::size_t>(fmt::RowBytes(static_cast<std::uint32_t>(bitCount), width));
}

// Puts row r (counted from the top) where the height's sign stores it.
std::size_t RowOffset(int width, int height, int bitCount, int r) {
  const int rows = height < 0 ? -height : height;
  // With three rows, row 0 is stored last (2) for height 3 and first (0) for height -3.
  const int stored = height < 0 ? r : rows - 1 - r;
  return stored * RowBytes(bitCount, width);
}

}  // namespace

// Takes whole-byte depths and writes each value from its lowest byte, so 0xC8140A at 24 bits gives
// 0A 14 C8. The bytes that pad a row stay zero. A list that does not match width times rows is
// refused before it is indexed.
std::vector<std::uint8_t> PixelRows(int bitCount, int width, int height,
                                    const std::vector<std::uint32_t>& pixels) {
  const int rows = height < 0 ? -height : height;
  if (pixels.size() != static_cast<std::size_t>(width) * rows)
    throw std::invalid_argument("pixels");
  std::vector<std::uint8_t> out(RowBytes(bitCount, width) * rows, 0);
  const int bytes = bitCount / 8;
  for (int r = 0; r < rows; ++r) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = pixels[static_cast<std::size_t>(r) * width + x];
      const std::size_t at =
          RowOffset(width, height, bitCount, r) + static_cast<std::size_t>(x) * bytes;
      for (int b = 0; b < bytes; ++b) out[at + b] = static_cast<std::uint8_t>(p >> (8 * b));
    }
  }
  return out;
}

std::vector<std::uint8_t> IndexRows(int bitCount, int width, int height,
                                    const std::vector<std::uint8_t>& indices) {
  const int rows = height < 0 ? -height : height;
  if (indices.size() != static_cast<std::size_t>(width) * rows)
    throw std::invalid_argument("indices");
  std::vector<std::uint8_t> out(RowBytes(bitCount, width) * rows, 0);
  const int perByte = 8 / bitCount;
  for (int r = 0; r < rows; ++r) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t index = indices[static_cast<std::size_t>(r) * width + x];
      const std::size_t at = RowOffset(width, height, bitCount, r) + x / perByte;
      // The leftmost pixel takes the highest bits. At 4 bits x = 2 goes to byte 1 with shift 4,
      // and x = 3 to the same byte with shift 0.
      const int shift = 8 - bitCount * (x % perByte + 1);
      // Pixels that share a byte are combined with OR, which relies on the buffer starting as
      // zeros.
      out[at] = static_cast<std::uint8_t>(out[at] | (index << shift));
    }
  }
  return out;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // A file that could not be opened is caught here as well, since writing to a failed stream
  // leaves it failed.
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  // Stream buffer iterators pass on raw bytes without skipping white space, and an empty file
  // gives an empty vector.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace testing_support

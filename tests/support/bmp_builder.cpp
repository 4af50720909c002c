#include "support/bmp_builder.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::vector<std::uint8_t> BuildBmp(const BmpLayout& s) {
  std::vector<std::uint8_t> info;
  const bool core = s.HeaderSize == 12;
  PutU32(info, s.HeaderSize);
  if (core) {
    PutU16(info, static_cast<std::uint16_t>(s.Width));
    PutU16(info, static_cast<std::uint16_t>(s.Height));
    PutU16(info, s.Planes);
    PutU16(info, s.BitCount);
  } else {
    PutU32(info, static_cast<std::uint32_t>(s.Width));
    PutU32(info, static_cast<std::uint32_t>(s.Height));
    PutU16(info, s.Planes);
    PutU16(info, s.BitCount);
    PutU32(info, s.Compression);
    PutU32(info, s.SizeImage);
    PutU32(info, static_cast<std::uint32_t>(s.XPelsPerMeter));
    PutU32(info, static_cast<std::uint32_t>(s.YPelsPerMeter));
    PutU32(info, s.ClrUsed);
    PutU32(info, s.ClrImportant);
    if (s.HeaderSize > 40) {
      for (std::uint32_t mask : s.Masks) PutU32(info, mask);
    }
    info.resize(s.HeaderSize, 0);  // also cuts headers shorter than 40 bytes
  }

  std::vector<std::uint8_t> tail;
  if (!core && s.HeaderSize == 40 && (s.Compression == 3 || s.Compression == 6)) {
    for (std::uint32_t mask : s.Masks) PutU32(tail, mask);
  }
  for (std::uint32_t colour : s.Palette) {
    tail.push_back(static_cast<std::uint8_t>(colour));
    tail.push_back(static_cast<std::uint8_t>(colour >> 8));
    tail.push_back(static_cast<std::uint8_t>(colour >> 16));
    if (!core) tail.push_back(0);
  }
  tail.resize(tail.size() + s.Gap, 0xEE);

  const std::uint32_t offBits = static_cast<std::uint32_t>(14 + info.size() + tail.size());
  std::vector<std::uint8_t> out{'B', 'M'};
  PutU32(out, static_cast<std::uint32_t>(offBits + s.PixelData.size()));
  PutU32(out, 0);
  PutU32(out, s.OffBits.value_or(offBits));
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), tail.begin(), tail.end());
  out.insert(out.end(), s.PixelData.begin(), s.PixelData.end());
  return out;
}

namespace {

std::size_t RowBytes(int bitCount, int width) {
  return ((static_cast<std::size_t>(bitCount) * width + 31) / 32) * 4;
}

// Puts row r (counted from the top) where the height's sign stores it.
std::size_t RowOffset(int width, int height, int bitCount, int r) {
  const int rows = height < 0 ? -height : height;
  const int stored = height < 0 ? r : rows - 1 - r;
  return stored * RowBytes(bitCount, width);
}

}  // namespace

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
      const int shift = 8 - bitCount * (x % perByte + 1);
      out[at] = static_cast<std::uint8_t>(out[at] | (index << shift));
    }
  }
  return out;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace testing_support

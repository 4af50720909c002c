/*
 * Walks a PNG's chunks by their lengths, checks each checksum and joins the IDAT contents into one
 * zlib stream. That stream is then inflated separately, with zlib alone. Damage is reported
 * through the results, as a missing Intact or an empty vector, not by exceptions.
 */
#include "png_bytes.h"

#include <zlib.h>

#include <cstring>

namespace png_bytes {
namespace {

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

TImageData ImageData(const std::vector<std::uint8_t>& file) {
  TImageData data;
  constexpr std::size_t kSignatureBytes = 8;
  std::size_t at = kSignatureBytes;
  bool intact = file.size() >= kSignatureBytes;
  while (intact && at + 12 <= file.size()) {
    const std::uint32_t length = BigEndian32(&file[at]);
    // The 12 bytes are length, type and checksum. The loop condition keeps this subtraction from
    // going below zero, and adding to length instead could overflow.
    if (length > file.size() - at - 12) return data;
    const std::uint8_t* type = &file[at + 4];
    // The checksum covers the type and the data but not the length field.
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, type, 4 + length));
    intact = crc == BigEndian32(type + 4 + length);
    if (std::memcmp(type, "IDAT", 4) == 0) {
      data.Bytes.insert(data.Bytes.end(), type + 4, type + 4 + length);
      ++data.Chunks;
    }
    at += 12 + length;
    if (std::memcmp(type, "IEND", 4) == 0) {
      // Bytes after IEND also count as damage.
      data.Intact = intact && at == file.size();
      return data;
    }
  }
  return data;
}

std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& stream) {
  std::vector<std::uint8_t> out(1 << 16);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  int result = Z_OK;
  while (result == Z_OK) {
    // Doubling a full buffer leaves inflate room to write, so a cut stream ends the loop with an
    // error instead of repeating.
    if (z.total_out == out.size()) out.resize(2 * out.size());
    z.next_out = out.data() + z.total_out;
    z.avail_out = static_cast<uInt>(out.size() - z.total_out);
    result = inflate(&z, Z_NO_FLUSH);
  }
  out.resize(z.total_out);
  // Bytes left over after the stream's end also give an empty result.
  const bool whole = result == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole ? out : std::vector<std::uint8_t>{};
}

}  // namespace png_bytes

#pragma once
// A PNG file's image data taken apart with zlib alone, which shares no code
// with the writers: the IDAT chunks' bytes with every chunk's CRC checked,
// and their zlib stream inflated.

#include <cstdint>
#include <vector>

namespace png_bytes {

struct TImageData {
  std::vector<std::uint8_t> Bytes;  // the IDAT chunks' data, one after another
  int Chunks = 0;
  bool Intact = false;  // every chunk's CRC right, and the file ends with IEND
};
TImageData ImageData(const std::vector<std::uint8_t>& file);

// A whole zlib stream inflated; empty when zlib finds it broken, finds its
// Adler-32 wrong, or finds bytes after its end.
std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& stream);

}  // namespace png_bytes

// The whole-process floor for one split: read the picture file, fill two
// 32-bit frames of its size with the plainest loop, write each frame with one
// write. No decoding, no checks: the least a split of this file can cost.
//
//   split-floor INPUT LEFT RIGHT

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "graphics/bmp_format.h"
#include "graphics/le.h"
#include "whole_file.h"

namespace {

namespace bmp = graphics::bmp_format;
namespace le = graphics::le;

constexpr std::size_t kHeadersBytes = bmp::PixelOffset(0);

// A frame file in one block: a 32-bit header and the filled rows behind it,
// placed so that the rows start on a cache line.
struct FrameFile {
  static constexpr std::size_t kLead = 64 - kHeadersBytes;

  FrameFile(int width, int height)
      : Size(kHeadersBytes + std::size_t{4} * width * height), Block(kLead + Size) {
    std::uint8_t* file = Block.Bytes() + kLead;
    std::memset(file, 0, kHeadersBytes);
    le::PutU16(file + bmp::kBfType, bmp::kFileType);
    le::PutU32(file + bmp::kBfSize, static_cast<std::uint32_t>(Size));
    le::PutU32(file + bmp::kBfOffBits, kHeadersBytes);
    std::uint8_t* info = file + bmp::kFileHeaderBytes;
    le::PutU32(info + bmp::kBiSize, bmp::kInfoHeaderBytes);
    le::PutU32(info + bmp::kBiWidth, static_cast<std::uint32_t>(width));
    le::PutU32(info + bmp::kBiHeight, static_cast<std::uint32_t>(height));
    le::PutU16(info + bmp::kBiPlanes, 1);
    le::PutU16(info + bmp::kBiBitCount, 32);
  }
  const std::uint8_t* Start() const { return Block.Bytes() + kLead; }
  std::uint32_t* Rows() const { return Block.Pixels() + 64 / 4; }

  std::size_t Size;
  bench::Block Block;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: split-floor INPUT LEFT RIGHT\n");
    return 2;
  }
  const bench::Block file = bench::ReadWholeFile(argv[1]);
  if (file.Size() < kHeadersBytes) {
    std::fprintf(stderr, "split-floor: %s is no bitmap file\n", argv[1]);
    return 1;
  }
  const std::span<const std::uint8_t> info(file.Bytes() + bmp::kFileHeaderBytes,
                                           bmp::kInfoHeaderBytes);
  const int width = std::abs(le::I32(info, bmp::kBiWidth));
  const int height = std::abs(le::I32(info, bmp::kBiHeight));
  FrameFile left(width, height);
  FrameFile right(width, height);
  // The values come from the file, so its reading cannot be left out.
  bench::FillFrame(left.Rows(), width, height, file.Bytes()[file.Size() - 1]);
  bench::FillFrame(right.Rows(), width, height, file.Bytes()[file.Size() / 2]);
  bench::WriteOnce(argv[2], left.Start(), left.Size);
  bench::WriteOnce(argv[3], right.Start(), right.Size);
  return 0;
}

// The whole-process floor for one split: read the picture file, fill two
// 32-bit frames of its size with the plainest loop, write each frame with one
// write. No decoding, no checks: the least a split of this file can cost.
//
//   split-floor INPUT LEFT RIGHT

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "whole_file.h"

namespace {

constexpr std::size_t kHeadersBytes = 54;

std::int32_t Int32At(const std::uint8_t* p) {
  return static_cast<std::int32_t>(p[0] | p[1] << 8 | p[2] << 16 |
                                   static_cast<std::uint32_t>(p[3]) << 24);
}

void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A frame file in one block: a 32-bit header and the filled rows behind it,
// placed so that the rows start on a cache line.
struct FrameFile {
  static constexpr std::size_t kLead = 64 - kHeadersBytes;

  FrameFile(int width, int height)
      : Size(kHeadersBytes + std::size_t{4} * width * height), Block(kLead + Size) {
    std::uint8_t* header = Block.Bytes() + kLead;
    std::memset(header, 0, kHeadersBytes);
    header[0] = 'B';
    header[1] = 'M';
    PutU32(header + 2, static_cast<std::uint32_t>(Size));
    PutU32(header + 10, kHeadersBytes);
    PutU32(header + 14, 40);
    PutU32(header + 18, static_cast<std::uint32_t>(width));
    PutU32(header + 22, static_cast<std::uint32_t>(height));
    header[26] = 1;
    header[28] = 32;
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
  const int width = std::abs(Int32At(file.Bytes() + 18));
  const int height = std::abs(Int32At(file.Bytes() + 22));
  FrameFile left(width, height);
  FrameFile right(width, height);
  // The values come from the file, so its reading cannot be left out.
  bench::FillFrame(left.Rows(), width, height, file.Bytes()[file.Size() - 1]);
  bench::FillFrame(right.Rows(), width, height, file.Bytes()[file.Size() / 2]);
  bench::WriteOnce(argv[2], left.Start(), left.Size);
  bench::WriteOnce(argv[3], right.Start(), right.Size);
  return 0;
}

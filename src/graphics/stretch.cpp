#include "graphics/stretch.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace graphics {
namespace {

// Pixels drawn between two looks ahead at the next source row.
constexpr int kChunkPixels = 64;

// One run of target pixels from one source row. The restrict pointers and the
// AVX2 build let the compiler turn the column lookups into vector gathers.
[[gnu::target_clones("avx2", "default")]] void SampleRun(const std::uint8_t* __restrict in,
                                                         const int* __restrict columns,
                                                         std::uint8_t* __restrict out, int count) {
  for (int x = 0; x < count; ++x) {
    std::uint32_t pixel;
    std::memcpy(&pixel, in + std::size_t{4} * columns[x], 4);
    pixel |= 0xFF000000u;
    std::memcpy(out + std::size_t{4} * x, &pixel, 4);
  }
}

// From a large frame every sampled row comes from memory, and the hardware
// prefetcher stops at each page boundary; asking for the next row's cache
// lines while this row is drawn keeps the memory busy all the time.
void DrawRow(const std::uint8_t* in, const std::uint8_t* next, const int* columns,
             std::uint8_t* out, int width) {
  for (int x0 = 0; x0 < width; x0 += kChunkPixels) {
    const int count = std::min(kChunkPixels, width - x0);
    SampleRun(in, columns + x0, out + std::size_t{4} * x0, count);
    for (int x = x0; x < x0 + count; x += 4) __builtin_prefetch(next + std::size_t{4} * columns[x]);
  }
}

}  // namespace

int StretchSourceIndex(int target, int targetSize, int sourceSize) {
  return static_cast<int>((2 * static_cast<std::int64_t>(target) + 1) * sourceSize /
                          (2 * static_cast<std::int64_t>(targetSize)));
}

void StretchSampleRow(const std::uint8_t* source, const int* columns, std::uint8_t* target,
                      int count) {
  SampleRun(source, columns, target, count);
}

void StretchDraw(const TBitmap& source, std::uint8_t* target, int width, int height,
                 std::ptrdiff_t stride) {
  if (source.Empty() || width <= 0 || height <= 0) return;
  std::vector<int> columns(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) columns[x] = StretchSourceIndex(x, width, source.Width());

  int lastSourceRow = -1;
  std::uint8_t* lastRow = nullptr;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = target + y * stride;
    const int sourceRow = StretchSourceIndex(y, height, source.Height());
    if (sourceRow == lastSourceRow) {
      // A repeated row is the row just drawn; copying it is cheaper than sampling.
      std::memcpy(out, lastRow, std::size_t{4} * width);
      continue;
    }
    const int nextRow =
        y + 1 < height ? StretchSourceIndex(y + 1, height, source.Height()) : sourceRow;
    DrawRow(source.ScanLine(sourceRow), source.ScanLine(nextRow), columns.data(), out, width);
    lastSourceRow = sourceRow;
    lastRow = out;
  }
}

}  // namespace graphics

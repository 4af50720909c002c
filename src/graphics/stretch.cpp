#include "graphics/stretch.h"

#include <cstring>
#include <vector>

namespace graphics {

// Column and row of the source that each target pixel shows: the centre of
// the target pixel mapped back, so a 2x enlargement repeats every pixel twice.
static int SourceIndex(int target, int targetSize, int sourceSize) {
  return static_cast<int>((2 * static_cast<std::int64_t>(target) + 1) * sourceSize /
                          (2 * static_cast<std::int64_t>(targetSize)));
}

void StretchDraw(const TBitmap& source, std::uint8_t* target, int width, int height,
                 std::ptrdiff_t stride) {
  if (source.Empty() || width <= 0 || height <= 0) return;
  std::vector<int> columns(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) columns[x] = SourceIndex(x, width, source.Width());

  int lastSourceRow = -1;
  std::uint8_t* lastRow = nullptr;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = target + y * stride;
    const int sourceRow = SourceIndex(y, height, source.Height());
    if (sourceRow == lastSourceRow) {
      // A repeated row is the row just drawn; copying it is cheaper than sampling.
      std::memcpy(out, lastRow, std::size_t{4} * width);
      continue;
    }
    const std::uint8_t* in = source.ScanLine(sourceRow);
    for (int x = 0; x < width; ++x) {
      std::uint32_t pixel;
      std::memcpy(&pixel, in + 4 * columns[x], 4);
      pixel |= 0xFF000000u;
      std::memcpy(out + 4 * x, &pixel, 4);
    }
    lastSourceRow = sourceRow;
    lastRow = out;
  }
}

}  // namespace graphics

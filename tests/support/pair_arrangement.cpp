/*
 * Two horizontal steps do all the work: a row filter that halves and a join that puts two planes
 * side by side. The vertical layouts transpose their planes, take the same steps and transpose
 * back, so both directions share one arithmetic. The join takes its height from the first plane,
 * so frames set side by side need equal heights and stacked ones equal widths.
 */
#include "support/pair_arrangement.h"

#include <algorithm>

namespace testing_support {
namespace {

// The weights 1, 3, 3, 1 sum to 8 and the 4 rounds to nearest. For {0, 80} the clamped neighbours
// are 0 and 80, giving (0 + 0 + 240 + 80 + 4) / 8 = 40. An odd last sample pairs with itself.
std::vector<int> HalvedLine(const std::vector<int>& line) {
  const int n = static_cast<int>(line.size());
  const auto at = [&](int i) { return line[static_cast<std::size_t>(std::clamp(i, 0, n - 1))]; };
  std::vector<int> out;
  for (int i = 0; 2 * i < n; ++i) {
    out.push_back((at(2 * i - 1) + 3 * at(2 * i) + 3 * at(2 * i + 1) + at(2 * i + 2) + 4) / 8);
  }
  return out;
}

TPlane Transposed(const TPlane& plane) {
  TPlane out{plane.Height, plane.Width, {}};
  for (int y = 0; y < out.Height; ++y) {
    for (int x = 0; x < out.Width; ++x) out.Values.push_back(plane.At(y, x));
  }
  return out;
}

TPlane Beside(const TPlane& left, const TPlane& right) {
  TPlane out{left.Width + right.Width, left.Height, {}};
  for (int y = 0; y < out.Height; ++y) {
    for (const TPlane* half : {&left, &right}) {
      for (int x = 0; x < half->Width; ++x) out.Values.push_back(half->At(x, y));
    }
  }
  return out;
}

}  // namespace

TPlane HalvedAcross(const TPlane& plane) {
  TPlane out{(plane.Width + 1) / 2, plane.Height, {}};
  for (int y = 0; y < plane.Height; ++y) {
    const auto row = plane.Values.begin() + static_cast<std::ptrdiff_t>(y) * plane.Width;
    const std::vector<int> halved = HalvedLine({row, row + plane.Width});
    out.Values.insert(out.Values.end(), halved.begin(), halved.end());
  }
  return out;
}

TPlane HalvedDown(const TPlane& plane) { return Transposed(HalvedAcross(Transposed(plane))); }

TPlane Arranged(formats::TPairLayout layout, const TPlane& first, const TPlane& second) {
  using formats::TPairLayout;
  switch (layout) {
    case TPairLayout::SideBySide:
      return Beside(first, second);
    case TPairLayout::SideBySideHalf:
      return Beside(HalvedAcross(first), HalvedAcross(second));
    case TPairLayout::TopAndBottom:
      return Transposed(Beside(Transposed(first), Transposed(second)));
    case TPairLayout::TopAndBottomHalf:
      return Transposed(Beside(Transposed(HalvedDown(first)), Transposed(HalvedDown(second))));
  }
  // Reached only by a value outside the four layouts, which gives an empty plane.
  return {};
}

}  // namespace testing_support

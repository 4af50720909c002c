#include "film/scene_cut.h"

#include <algorithm>
#include <cstdlib>

namespace film {

namespace {
// Every fourth pixel of every fourth row is plenty for a thumbnail and keeps
// the cost far below the recovery's.
constexpr int kStep = 4;
}  // namespace

bool TSceneCuts::IsCut(const TConstPlane& bgr) {
  thumbnail_.assign(kColumns * kRows, 0);
  std::vector<int> counts(kColumns * kRows, 0);
  for (int y = 0; y < bgr.Height; y += kStep) {
    const std::uint8_t* row = bgr.Data + y * bgr.Stride;
    const int cell = std::min(kRows - 1, y * kRows / bgr.Height) * kColumns;
    for (int x = 0; x < bgr.Width; x += kStep) {
      const std::uint8_t* pixel = row + 3 * x;
      const int at = cell + std::min(kColumns - 1, x * kColumns / bgr.Width);
      thumbnail_[at] += (pixel[0] + 2 * pixel[1] + pixel[2] + 2) / 4;
      ++counts[at];
    }
  }
  // A small frame leaves cells without a sample; they count for nothing.
  long cells = 0;
  for (std::size_t i = 0; i < thumbnail_.size(); ++i) {
    if (counts[i]) thumbnail_[i] /= counts[i];
    cells += counts[i] > 0;
  }
  bool cut = last_.size() != thumbnail_.size();
  if (!cut) {
    long difference = 0;
    for (std::size_t i = 0; i < thumbnail_.size(); ++i)
      difference += std::abs(thumbnail_[i] - last_[i]);
    cut = difference > static_cast<long>(kCutLevels) * cells;
  }
  last_.swap(thumbnail_);
  return cut;
}

}  // namespace film

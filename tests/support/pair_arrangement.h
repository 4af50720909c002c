#pragma once
// What a pair picture should hold, worked out sample by sample: one channel
// of each frame halved as its layout says and arranged beside or above the
// other, so that a writer's output can be held against it.

#include <vector>

#include "formats/pair_layout.h"

namespace testing_support {

// One channel of a picture, top row first.
struct TPlane {
  int Width = 0;
  int Height = 0;
  std::vector<int> Values;
  int At(int x, int y) const { return Values[static_cast<std::size_t>(y) * Width + x]; }
};

// Each line of samples s into ceil(n / 2) samples, sample i being
// (s[2i-1] + 3 s[2i] + 3 s[2i+1] + s[2i+2] + 4) / 8 with the indices clamped
// to the line.
TPlane HalvedAcross(const TPlane& plane);
TPlane HalvedDown(const TPlane& plane);

// `first` in the left half or on top, `second` beside or below it, each
// halved first where `layout` halves.
TPlane Arranged(formats::TPairLayout layout, const TPlane& first, const TPlane& second);

}  // namespace testing_support

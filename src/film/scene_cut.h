#pragma once
// Where a new scene starts, for the colour recovery, which must not carry
// anything across it: a thumbnail of each frame's brightness against the
// last one's.

#include <cstdint>
#include <vector>

#include "film/views.h"

namespace film {

class TSceneCuts {
 public:
  // True for the first frame and for one that differs from the last by more
  // than a mean of kCutLevels levels over a 32 x 18 thumbnail.
  bool IsCut(const TConstPlane& bgr);

  static constexpr int kColumns = 32, kRows = 18;
  static constexpr int kCutLevels = 28;

 private:
  std::vector<int> last_, thumbnail_;
};

}  // namespace film

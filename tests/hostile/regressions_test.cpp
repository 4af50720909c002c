// Inputs that once crashed a reader under the fuzzers, each with the outcome
// it must have now. The files are kept in fuzz/regressions.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "graphics/exceptions.h"
#include "graphics/picture.h"

namespace {

struct Regression {
  const char* File;
  std::string Outcome;                      // the exact message, or "loaded"
  std::optional<std::pair<int, int>> Size;  // width and height, where they are known
};

const Regression kRegressions[] = {
    // 1 x 4096 at 1 bit with one byte of pixels: the cut row was decoded as
    // if it held eight pixels, past the end of a row of one.
    {"partial-last-row-1bit.bmp", "loaded", std::pair(1, 4096)},
    // rclBounds from 0 to -2^31: the width came out negative.
    {"emf-bounds-most-negative.emf", "loaded", std::nullopt},
};

TEST(FuzzRegressionTest, EachEndsInItsOutcome) {
  for (const Regression& r : kRegressions) {
    graphics::TPicture picture;
    std::string outcome = "loaded";
    try {
      picture.LoadFromFile(std::string(STEREO_FUZZ_REGRESSIONS) + "/" + r.File);
    } catch (const graphics::Exception& error) {
      outcome = error.Message();
    }
    EXPECT_EQ(outcome, r.Outcome) << r.File;
    if (outcome != "loaded") continue;
    const int width = picture.Graphic()->Width(), height = picture.Graphic()->Height();
    EXPECT_GE(width, 0) << r.File;
    EXPECT_GE(height, 0) << r.File;
    if (r.Size) {
      EXPECT_EQ(std::pair(width, height), *r.Size) << r.File;
    }
  }
}

}  // namespace

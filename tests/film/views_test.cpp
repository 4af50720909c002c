#include "film/views.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "film/module.h"
#include "film/scene_cut.h"

namespace {

using film::TSize;

struct TSizeCase {
  const char* Name;
  int Layout;
  TSize View, Layouts, Encoded;
};

// Odd views keep every column and row when halved, and grow by one for 4:2:0.
const TSizeCase kSizes[] = {
    {"two_films_odd", kStereoFilmTwoFilms, {7, 5}, {7, 5}, {8, 6}},
    {"side_by_side_odd", kStereoFilmSideBySide, {7, 5}, {14, 5}, {14, 6}},
    {"side_by_side_half_odd", kStereoFilmSideBySideHalf, {7, 5}, {8, 5}, {8, 6}},
    {"top_and_bottom_odd", kStereoFilmTopAndBottom, {7, 5}, {7, 10}, {8, 10}},
    {"top_and_bottom_half_odd", kStereoFilmTopAndBottomHalf, {7, 5}, {7, 6}, {8, 6}},
    {"side_by_side_half_even", kStereoFilmSideBySideHalf, {1920, 1080}, {1920, 1080}, {1920, 1080}},
};

class FilmLayoutSizeTest : public ::testing::TestWithParam<TSizeCase> {};

// Each view's pixels at a known value, the first 10 + x, the second 100 + x
// (one byte a pixel, rows alike), composed into the layout's even picture.
TEST_P(FilmLayoutSizeTest, SizesAndFillsTheLayout) {
  const TSizeCase& c = GetParam();
  EXPECT_EQ(film::LayoutSize(c.Layout, c.View), c.Layouts);
  EXPECT_EQ(film::EvenSize(film::LayoutSize(c.Layout, c.View)), c.Encoded);
  if (c.View.Width > 16) return;
  std::vector<std::uint8_t> first(c.View.Width * c.View.Height), second(first.size());
  for (int y = 0; y < c.View.Height; ++y)
    for (int x = 0; x < c.View.Width; ++x) {
      first[y * c.View.Width + x] = static_cast<std::uint8_t>(10 + 2 * x);
      second[y * c.View.Width + x] = static_cast<std::uint8_t>(100 + 2 * x);
    }
  std::vector<std::uint8_t> picture(c.Encoded.Width * c.Encoded.Height, 0);
  film::Compose(c.Layout, {first.data(), c.View.Width, c.View.Width, c.View.Height, 1},
                {second.data(), c.View.Width, c.View.Width, c.View.Height, 1},
                {picture.data(), c.Encoded.Width, c.Encoded.Width, c.Encoded.Height, 1});
  // The padding repeats the last column and row, so the right edge equals
  // its neighbour and no byte is left unset.
  for (int y = 0; y < c.Encoded.Height; ++y) {
    const std::uint8_t* row = &picture[y * c.Encoded.Width];
    for (int x = 0; x < c.Encoded.Width; ++x) EXPECT_NE(row[x], 0) << x << "," << y;
    if (c.Encoded.Width > c.Layouts.Width) {
      EXPECT_EQ(row[c.Encoded.Width - 1], row[c.Encoded.Width - 2]);
    }
  }
  // Halved across: pairs averaged (10 and 12 give 11), the odd last kept.
  if (c.Layout == kStereoFilmSideBySideHalf) {
    EXPECT_EQ(picture[0], 11);
    EXPECT_EQ(picture[3], 10 + 2 * 6);
    EXPECT_EQ(picture[4], 101);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FilmLayoutSizeTest, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TTurnCase {
  const char* Name;
  int QuarterTurns;
  std::vector<std::uint8_t> Expected;  // of the 3 x 2 picture 1 2 3 / 4 5 6
};

const TTurnCase kTurns[] = {
    {"none", 0, {1, 2, 3, 4, 5, 6}},
    {"clockwise", 1, {4, 1, 5, 2, 6, 3}},
    {"half", 2, {6, 5, 4, 3, 2, 1}},
    {"counter_clockwise", 3, {3, 6, 2, 5, 1, 4}},
};

class FilmRotateTest : public ::testing::TestWithParam<TTurnCase> {};

TEST_P(FilmRotateTest, TurnsClockwise) {
  const TTurnCase& c = GetParam();
  const std::vector<std::uint8_t> picture = {1, 2, 3, 4, 5, 6};
  std::vector<std::uint8_t> turned(6, 0);
  const bool odd = c.QuarterTurns % 2;
  film::Rotate({picture.data(), 3, 3, 2, 1}, c.QuarterTurns,
               {turned.data(), odd ? 2 : 3, odd ? 2 : 3, odd ? 3 : 2, 1});
  EXPECT_EQ(turned, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Turns, FilmRotateTest, ::testing::ValuesIn(kTurns),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TCutCase {
  const char* Name;
  int Change;  // added to every byte of the second frame; < 0: its negative
  bool Cut;
};

const TCutCase kCuts[] = {
    {"same_frame", 0, false},
    {"a_little_brighter", 10, false},
    {"negative", -1, true},
};

class FilmSceneCutTest : public ::testing::TestWithParam<TCutCase> {};

TEST_P(FilmSceneCutTest, SeesANewScene) {
  const TCutCase& c = GetParam();
  constexpr int kWidth = 64, kHeight = 36;
  std::vector<std::uint8_t> first(kWidth * kHeight * 3), second(first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    first[i] = static_cast<std::uint8_t>(40 + (i / 3 % kWidth) * 2);
    second[i] = static_cast<std::uint8_t>(c.Change < 0 ? 255 - first[i] : first[i] + c.Change);
  }
  film::TSceneCuts cuts;
  EXPECT_TRUE(cuts.IsCut({first.data(), 3 * kWidth, kWidth, kHeight, 3}));
  EXPECT_EQ(cuts.IsCut({second.data(), 3 * kWidth, kWidth, kHeight, 3}), c.Cut);
}

INSTANTIATE_TEST_SUITE_P(Changes, FilmSceneCutTest, ::testing::ValuesIn(kCuts),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

namespace {

// Every grey level of each channel, in both ranges: the limited range's
// arithmetic must give the rounded 16 + g * 219 / 255 for every byte.
TEST(ExtractChannelTest, GivesEachLevelInBothRanges) {
  constexpr int kLevels = 256;
  for (int channel = 0; channel < 3; ++channel) {
    std::vector<std::uint8_t> bgr(3 * kLevels);
    for (int g = 0; g < kLevels; ++g) {
      for (int c = 0; c < 3; ++c)
        bgr[3 * g + c] = static_cast<std::uint8_t>(c == channel ? g : 255 - g);
    }
    for (const bool limited : {false, true}) {
      std::vector<std::uint8_t> grey(kLevels);
      film::ExtractChannel({bgr.data(), 3 * kLevels, kLevels, 1, 3}, channel, limited,
                           {grey.data(), kLevels, kLevels, 1, 1});
      for (int g = 0; g < kLevels; ++g) {
        const int expected = limited ? 16 + (g * 219 + 127) / 255 : g;
        ASSERT_EQ(grey[g], expected) << "channel " << channel << " level " << g;
      }
    }
  }
}

}  // namespace

/*
 * Checks the film colour recovery on small synthetic anaglyph films whose true left and right
 * views are known. Render draws both views, Anaglyph keeps from each the channels its eye sees,
 * and Recover passes the result to a colour::TFilmColour, which carries state from frame to frame,
 * so frames must go in film order. The results are compared byte for byte with the anaglyph, with
 * a new object or with the single-picture recovery, and on average with the true views. Further
 * tests cover the step reported for a frame, very thin frames, grey frames and refused arguments.
 */
#include "colour/film_colour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "chroma_halved.h"
#include "colour/colour.h"

namespace {

using colour::TFilmStep;
using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 192, kHeight = 128;
// Disparities in pixels: how much further left the right view shows the background and the
// rectangle.
constexpr int kFar = 2, kNear = 10;

// A repeatable texture in [0, 1]: per-pixel noise over a slow wave.
double Texture(int x, int y, unsigned seed) {
  // Unsigned arithmetic wraps, so the hash is the same on every run, and the seed gives the
  // background and the rectangle different patterns.
  unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u ^ seed;
  h = (h ^ (h >> 13)) * 1274126177u;
  // The hash byte adds 0 to 0.5 and the wave another 0 to 0.5, which keeps the sum within [0, 1].
  return 0.5 * ((h >> 16 & 0xFF) / 255.0) +
         0.25 * (1.0 + std::sin(0.23 * x + 0.9 * std::sin(0.17 * y)));
}

// One frame of a textured background and a nearer rectangle as both eyes
// see them (left pixel x shows the right view's x - disparity). `pan` moves
// the camera, `shapeAt` the rectangle; `seed` draws the sensor noise.
struct TFrame {
  Bytes Left, Right;
};

TFrame Render(int pan, int shapeAt, unsigned seed) {
  // One generator runs on through both eyes, so the two views get different grain, while an equal
  // seed draws an equal frame again.
  std::mt19937 noise(seed);
  std::normal_distribution<double> grain(0.0, 1.5);
  TFrame frame{Bytes(3 * kWidth * kHeight), Bytes(3 * kWidth * kHeight)};
  const double background[3] = {200, 180, 60}, shape[3] = {40, 140, 230};
  for (int eye = 0; eye < 2; ++eye) {
    Bytes& view = eye == 0 ? frame.Left : frame.Right;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // Counts columns from the rectangle's own left edge, so that its texture moves with it.
        // With pan 0 and shapeAt 70 the rectangle covers columns 70 to 129 for the left eye and 60
        // to 119 for the right.
        const int shapeX = x + pan + eye * kNear - shapeAt;
        const bool near = shapeX >= 0 && shapeX < 60 && y >= 32 && y < 96;
        const double t = near ? Texture(shapeX, y, 7) : Texture(x + pan + eye * kFar, y, 3);
        for (int c = 0; c < 3; ++c) {
          // The texture scales each colour to between 45 and 100 per cent: the background's blue
          // of 200 becomes 90 to 200 before grain. The clamp below is needed because converting a
          // double outside a byte's range is undefined.
          const double level = (near ? shape[c] : background[c]) * (0.45 + 0.55 * t) + grain(noise);
          view[3 * (y * kWidth + x) + c] = static_cast<std::uint8_t>(std::clamp(level, 0.0, 255.0));
        }
      }
    }
  }
  return frame;
}

Bytes Anaglyph(const TFrame& frame, const frames::TAnaglyphScheme& scheme) {
  Bytes anaglyph(frame.Left.size());
  for (std::size_t i = 0; i < anaglyph.size(); ++i) {
    // The three bytes of a pixel are numbered as TChannel is, so i % 3 picks the channel. What the
    // left eye lacks is taken from the right view, so each byte comes from exactly one view.
    const auto bit = frames::ChannelBit(static_cast<frames::TChannel>(i % 3));
    anaglyph[i] = scheme.Left.Channels & bit ? frame.Left[i] : frame.Right[i];
  }
  return anaglyph;
}

struct TRecovered {
  Bytes Left, Right;
  TFilmStep Step;
};

// Moves the film on by one frame, so the result may depend on the frames passed before. The Fresh
// set here is a placeholder until the film returns its step.
TRecovered Recover(colour::TFilmColour& film, const Bytes& anaglyph, bool cut) {
  TRecovered out{Bytes(anaglyph.size()), Bytes(anaglyph.size()), TFilmStep::Fresh};
  out.Step = film.Recover(anaglyph.data(), out.Left.data(), out.Right.data(), cut);
  return out;
}

// Mean absolute difference from one frame to the next over the channels
// each view lost.
double Flicker(const std::vector<Bytes>& left, const std::vector<Bytes>& right,
               const frames::TAnaglyphScheme& scheme) {
  double sum = 0;
  std::size_t count = 0;
  // Starts at the second frame, as each is compared with the one before. Fewer than two frames
  // would leave count at zero, so callers pass more.
  for (std::size_t f = 1; f < left.size(); ++f) {
    for (std::size_t i = 0; i < left[f].size(); ++i) {
      const bool leftKeeps =
          scheme.Left.Channels & frames::ChannelBit(static_cast<frames::TChannel>(i % 3));
      // The view that kept a channel only repeats the input, so the other one is measured: if the
      // left eye keeps red, red is read from the right view.
      const Bytes& now = leftKeeps ? right[f] : left[f];
      const Bytes& before = leftKeeps ? right[f - 1] : left[f - 1];
      sum += std::abs(now[i] - before[i]);
      ++count;
    }
  }
  return sum / static_cast<double>(count);
}

struct TSchemeCase {
  const char* Name;
  frames::TAnaglyphScheme Scheme;
};
const TSchemeCase kSchemes[] = {{"red_cyan", frames::kRedCyan},
                                {"green_magenta", frames::kGreenMagenta},
                                {"blue_amber", frames::kBlueAmber}};

class FilmColourTest : public ::testing::TestWithParam<TSchemeCase> {};

// Still frames, a slow pan, then the rectangle jumps across.
std::vector<TFrame> Clip() {
  // Eight frames: four still, three with the camera at 1, 2 and 3, and a last one that holds the
  // camera at 3 and moves the rectangle from 70 to 20. Each has its own seed, so even the still
  // ones differ by grain.
  std::vector<TFrame> clip;
  for (unsigned f = 0; f < 4; ++f) clip.push_back(Render(0, 70, f));
  for (unsigned f = 0; f < 3; ++f) clip.push_back(Render(static_cast<int>(f) + 1, 70, 10 + f));
  clip.push_back(Render(3, 20, 20));
  return clip;
}

TEST_P(FilmColourTest, KeepsTheFramesChannelsInEveryFrame) {
  const frames::TAnaglyphScheme& scheme = GetParam().Scheme;
  colour::TFilmColour film(kWidth, kHeight, scheme);
  const std::vector<TFrame> clip = Clip();
  for (std::size_t f = 0; f < clip.size(); ++f) {
    SCOPED_TRACE(f);
    const Bytes anaglyph = Anaglyph(clip[f], scheme);
    const TRecovered views = Recover(film, anaglyph, f == 0);
    for (std::size_t i = 0; i < anaglyph.size(); ++i) {
      const bool leftKeeps =
          scheme.Left.Channels & frames::ChannelBit(static_cast<frames::TChannel>(i % 3));
      // An assertion ends the test at the first wrong byte, where an expectation could report up
      // to 73,728 for a single frame.
      ASSERT_EQ((leftKeeps ? views.Left : views.Right)[i], anaglyph[i]) << "byte " << i;
    }
  }
}

TEST_P(FilmColourTest, StartsAfreshAtACut) {
  const frames::TAnaglyphScheme& scheme = GetParam().Scheme;
  const std::vector<TFrame> clip = Clip();
  colour::TFilmColour film(kWidth, kHeight, scheme);
  // Feeds all frames but the last, so that the film has something to carry over when the cut
  // comes.
  for (std::size_t f = 0; f + 1 < clip.size(); ++f)
    Recover(film, Anaglyph(clip[f], scheme), f == 0);
  const Bytes last = Anaglyph(clip.back(), scheme);
  const TRecovered afterCut = Recover(film, last, true);
  colour::TFilmColour fresh(kWidth, kHeight, scheme);
  // The cut flag is false here: a new object has no earlier frame and must start afresh without
  // being told. Equal bytes then show that nothing of the seven earlier frames reaches the one
  // after the cut.
  const TRecovered alone = Recover(fresh, last, false);
  EXPECT_EQ(afterCut.Step, TFilmStep::Fresh);
  EXPECT_EQ(alone.Step, TFilmStep::Fresh);
  EXPECT_EQ(afterCut.Left, alone.Left);
  EXPECT_EQ(afterCut.Right, alone.Right);
}

// A film's first frame is recovered as the same picture would be, whether
// it is as made or came through half-resolution chroma, as a film's frames
// nearly always do.
TEST_P(FilmColourTest, FirstFrameIsRecoveredAsAPictureIs) {
  const frames::TAnaglyphScheme& scheme = GetParam().Scheme;
  const colour::TImage made{kWidth, kHeight, Anaglyph(Render(0, 70, 1), scheme)};
  for (const colour::TImage& anaglyph : {made, colour_tests::ChromaHalved(made)}) {
    colour::TFilmColour film(kWidth, kHeight, scheme);
    const TRecovered views = Recover(film, anaglyph.Bgr, true);
    const colour::TColourPair pair = colour::RecoverColourPair(anaglyph, scheme);
    EXPECT_EQ(views.Left, pair.Left.Bgr);
    EXPECT_EQ(views.Right, pair.Right.Bgr);
  }
}

// A still scene's lost channels move hardly more than the true views do, and
// less than each frame recovered on its own, while staying as close to the
// truth as those.
TEST_P(FilmColourTest, StillSceneIsSteady) {
  const frames::TAnaglyphScheme& scheme = GetParam().Scheme;
  colour::TFilmColour film(kWidth, kHeight, scheme);
  std::vector<Bytes> trueLeft, trueRight, left, right, aloneLeft, aloneRight;
  double filmError = 0, aloneError = 0;
  for (unsigned f = 0; f < 6; ++f) {
    // Only the seed changes, so the six frames show one scene, and whatever moves between the true
    // views is grain alone.
    const TFrame frame = Render(0, 70, 100 + f);
    const Bytes anaglyph = Anaglyph(frame, scheme);
    TRecovered views = Recover(film, anaglyph, f == 0);
    const colour::TColourPair pair =
        colour::RecoverColourPair(colour::TImage{kWidth, kHeight, anaglyph}, scheme);
    for (std::size_t i = 0; i < anaglyph.size(); ++i) {
      // Both sums run over the same bytes, so they can be compared without a count. They must be
      // taken before the views are moved into the lists below, which empties them.
      filmError +=
          std::abs(views.Left[i] - frame.Left[i]) + std::abs(views.Right[i] - frame.Right[i]);
      aloneError +=
          std::abs(pair.Left.Bgr[i] - frame.Left[i]) + std::abs(pair.Right.Bgr[i] - frame.Right[i]);
    }
    trueLeft.push_back(frame.Left), trueRight.push_back(frame.Right);
    aloneLeft.push_back(pair.Left.Bgr), aloneRight.push_back(pair.Right.Bgr);
    left.push_back(std::move(views.Left)), right.push_back(std::move(views.Right));
  }
  const double truth = Flicker(trueLeft, trueRight, scheme);
  const double alone = Flicker(aloneLeft, aloneRight, scheme);
  const double recovered = Flicker(left, right, scheme);
  // Some flicker has to be allowed, as the lost channels are derived from grainy ones. The error
  // bound at the end stops a film from passing by being steady but wrong: frozen false colours
  // would push filmError past 1.1 times the single-picture error.
  EXPECT_LE(recovered, 1.5 * truth) << "true flicker " << truth;
  EXPECT_LT(recovered, alone) << "each frame alone " << alone;
  EXPECT_LE(filmError, 1.1 * aloneError);
}

INSTANTIATE_TEST_SUITE_P(Schemes, FilmColourTest, ::testing::ValuesIn(kSchemes),
                         [](const auto& info) { return std::string(info.param.Name); });

// What each frame does after a still first frame.
struct TStepCase {
  const char* Name;
  int Pan, ShapeAt;
  bool Cut;
  TFilmStep Step;
};
// A camera shift of 2 pixels still counts as carried, a rectangle moved by 50 does not, and a cut
// wins even over an unchanged scene.
const TStepCase kSteps[] = {
    {"still", 0, 70, false, TFilmStep::Carried},
    {"slow_pan", 2, 70, false, TFilmStep::Carried},
    {"shape_moved", 0, 20, false, TFilmStep::Rematched},
    {"still_after_cut", 0, 70, true, TFilmStep::Fresh},
};

class FilmStepTest : public ::testing::TestWithParam<TStepCase> {};

TEST_P(FilmStepTest, MatchesAgainOnlyWhereTheFrameChanged) {
  colour::TFilmColour film(kWidth, kHeight, frames::kRedCyan);
  // This frame has seed 1 and the next seed 2, so even the still case does not repeat the same
  // bytes, and grain alone must not cause a new match.
  Recover(film, Anaglyph(Render(0, 70, 1), frames::kRedCyan), true);
  const TStepCase& c = GetParam();
  EXPECT_EQ(Recover(film, Anaglyph(Render(c.Pan, c.ShapeAt, 2), frames::kRedCyan), c.Cut).Step,
            c.Step);
}

INSTANTIATE_TEST_SUITE_P(Steps, FilmStepTest, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return std::string(info.param.Name); });

// Frames of a line or a column, as a film of a scanner's strip may have:
// the pan's small copy keeps a pixel a side, and each frame after the first
// is carried or matched again like any other.
TEST(FilmColourShapeTest, RecoversFramesOfOneRowOrColumn) {
  for (const auto& [width, height] : {std::pair{3000, 1}, std::pair{1, 3000}, std::pair{3000, 2}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    colour::TFilmColour film(width, height, frames::kRedCyan);
    for (unsigned f = 0; f < 3; ++f) {
      Bytes anaglyph(std::size_t{3} * width * height);
      // Steps of 37 give a pixel's channels different values, so the frame is not grey, and 11
      // more per frame changes every byte: the first pixel is 0, 37, 74 in frame 0 and 11, 48, 85
      // in frame 1.
      for (std::size_t i = 0; i < anaglyph.size(); ++i)
        anaglyph[i] = static_cast<std::uint8_t>((i * 37 + f * 11) % 253);
      const TRecovered views = Recover(film, anaglyph, f == 0);
      for (std::size_t i = 0; i < anaglyph.size(); i += 3) {
        // Under red and cyan the left view keeps red, a pixel's third byte, and the right view
        // keeps green, its second.
        ASSERT_EQ(views.Left[i + 2], anaglyph[i + 2]);
        ASSERT_EQ(views.Right[i + 1], anaglyph[i + 1]);
      }
    }
  }
}

TEST(FilmColourGreyTest, GivesTheGreyFrameToBothViews) {
  colour::TFilmColour film(kWidth, kHeight, frames::kRedCyan);
  Bytes grey(3 * kWidth * kHeight);
  // i / 3 is the same for the three bytes of a pixel, which makes it grey: bytes 3 to 5 are all 1.
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i / 3 % 251);
  const TRecovered views = Recover(film, grey, true);
  EXPECT_EQ(views.Step, TFilmStep::Grey);
  EXPECT_EQ(views.Left, grey);
  EXPECT_EQ(views.Right, grey);
}

TEST(FilmColourOpenTest, RefusesWhatCannotBeRecovered) {
  // The first eye takes mask 7 and the second 0, which leaves one view no channel of its own.
  const frames::TAnaglyphScheme both{{7, frames::TChannel::Red, nullptr},
                                     {0, frames::TChannel::Green, nullptr}};
  EXPECT_THROW(colour::TFilmColour(0, kHeight, frames::kRedCyan), std::invalid_argument);
  EXPECT_THROW(colour::TFilmColour(kWidth, -1, frames::kRedCyan), std::invalid_argument);
  // Both sides are positive, so the refusal is for size and has its own exception type: 32768 x
  // 16384 is 536,870,912 pixels.
  EXPECT_THROW(colour::TFilmColour(1 << 15, 1 << 14, frames::kRedCyan), std::length_error);
  EXPECT_THROW(colour::TFilmColour(kWidth, kHeight, both), std::invalid_argument);
}

}  // namespace

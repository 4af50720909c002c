#include "colour/colour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kBlue = 0, kGreen = 1, kRed = 2;

using colour::TImage;

std::uint8_t At(const TImage& image, int x, int y, int channel) {
  return image.Bgr[3 * (static_cast<std::size_t>(y) * image.Width + x) + channel];
}

// A repeatable texture in [0, 1]: per-pixel noise over a slow wave, so that
// every block has something to match and neighbouring blocks differ.
double Texture(int x, int y, unsigned seed) {
  unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u ^ seed;
  h = (h ^ (h >> 13)) * 1274126177u;
  const double noise = static_cast<double>(h >> 16 & 0xFF) / 255.0;
  return 0.5 * noise + 0.25 * (1.0 + std::sin(0.23 * x + 0.9 * std::sin(0.17 * y)));
}

struct TColour {
  double Blue, Green, Red;
};

// A textured background and a nearer rectangle, seen by both eyes: the left
// view's pixel x shows what the right view shows at x - disparity.
struct TRenderedPair {
  static constexpr int kWidth = 160, kHeight = 120;
  static constexpr int kFar = 2, kNear = 12;
  static constexpr int kLeft = 60, kTop = 30, kRight = 110,
                       kBottom = 90;  // the rectangle, left view
  TColour Background{200, 180, 60}, Shape{40, 140, 230};
  TImage Left, Right;

  TRenderedPair() : Left(Render(0)), Right(Render(1)) {}

  static bool InShape(int x, int y) { return x >= kLeft && x < kRight && y >= kTop && y < kBottom; }

  TImage Render(int eye) const {
    TImage image{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{3} * kWidth * kHeight)};
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int shapeX = x + eye * kNear;
        const bool near = InShape(shapeX, y);
        const TColour& c = near ? Shape : Background;
        const double t = near ? Texture(shapeX, y, 7) : Texture(x + eye * kFar, y, 3);
        const double shade = 0.45 + 0.55 * t;
        std::uint8_t* p = &image.Bgr[3 * (static_cast<std::size_t>(y) * kWidth + x)];
        p[kBlue] = static_cast<std::uint8_t>(c.Blue * shade);
        p[kGreen] = static_cast<std::uint8_t>(c.Green * shade);
        p[kRed] = static_cast<std::uint8_t>(c.Red * shade);
      }
    }
    return image;
  }

  TImage Anaglyph() const {
    TImage anaglyph = Right;
    for (std::size_t i = 0; i < anaglyph.Bgr.size(); i += 3)
      anaglyph.Bgr[i + kRed] = Left.Bgr[i + kRed];
    return anaglyph;
  }
};

double Psnr(const TImage& truth, const TImage& found, std::vector<int> channels) {
  double sum = 0;
  for (std::size_t i = 0; i < truth.Bgr.size(); i += 3) {
    for (int c : channels) {
      const double d = static_cast<double>(truth.Bgr[i + c]) - found.Bgr[i + c];
      sum += d * d;
    }
  }
  const double mse = sum / (static_cast<double>(truth.Bgr.size() / 3) * channels.size());
  return mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

TImage Filled(int width, int height, const std::function<void(int, int, std::uint8_t*)>& paint) {
  TImage image{width, height, std::vector<std::uint8_t>(std::size_t{3} * width * height)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) paint(x, y, &image.Bgr[3 * (std::size_t{1} * y * width + x)]);
  return image;
}

void Noise(int x, int y, std::uint8_t* p) {
  for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(255 * Texture(x, y, 11 + c));
}

struct TPictureCase {
  const char* Name;
  std::function<TImage()> Make;
};

void PrintTo(const TPictureCase& c, std::ostream* out) { *out << c.Name; }

// Whatever the picture, each view keeps the channels the anaglyph holds for it.
class KeptChannelsTest : public testing::TestWithParam<TPictureCase> {};

TEST_P(KeptChannelsTest, AreTheAnaglyphsExactly) {
  const TImage anaglyph = GetParam().Make();
  const colour::TColourPair pair = colour::RecoverColourPair(anaglyph);
  ASSERT_EQ(pair.Left.Bgr.size(), anaglyph.Bgr.size());
  ASSERT_EQ(pair.Right.Bgr.size(), anaglyph.Bgr.size());
  EXPECT_EQ(pair.Left.Width, anaglyph.Width);
  EXPECT_EQ(pair.Right.Height, anaglyph.Height);
  for (std::size_t i = 0; i < anaglyph.Bgr.size(); i += 3) {
    ASSERT_EQ(pair.Left.Bgr[i + kRed], anaglyph.Bgr[i + kRed]) << "pixel " << i / 3;
    ASSERT_EQ(pair.Right.Bgr[i + kBlue], anaglyph.Bgr[i + kBlue]) << "pixel " << i / 3;
    ASSERT_EQ(pair.Right.Bgr[i + kGreen], anaglyph.Bgr[i + kGreen]) << "pixel " << i / 3;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, KeptChannelsTest,
    testing::Values(TPictureCase{"rendered_pair", [] { return TRenderedPair().Anaglyph(); }},
                    TPictureCase{"noise", [] { return Filled(97, 41, Noise); }},
                    TPictureCase{"wide_and_low", [] { return Filled(400, 9, Noise); }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(RecoverColourPair, BringsTheLostChannelsOverOnARenderedPair) {
  const TRenderedPair scene;
  const TImage anaglyph = scene.Anaglyph();
  const colour::TColourPair pair = colour::RecoverColourPair(anaglyph);
  // The anaglyph as it is scores about 18 dB here; matching and filling
  // reach 36 and 30 dB, occlusions beside the rectangle included.
  EXPECT_LT(Psnr(scene.Left, anaglyph, {kBlue, kGreen}), 20.0);
  EXPECT_GE(Psnr(scene.Left, pair.Left, {kBlue, kGreen}), 28.0);
  EXPECT_GE(Psnr(scene.Right, pair.Right, {kRed}), 28.0);
}

// Beside the rectangle each view sees background the other view does not:
// left of it in the left view, right of it in the right view. Those strips
// must take the background's colour, not the rectangle's across its edge.
TEST(RecoverColourPair, FillsOcclusionsFromTheirOwnSideOfAStrongEdge) {
  const TRenderedPair scene;
  const colour::TColourPair pair = colour::RecoverColourPair(scene.Anaglyph());
  constexpr int kStrip = TRenderedPair::kNear - TRenderedPair::kFar;
  struct TStrip {
    const TImage* Truth;
    const TImage* Found;
    int From, To;
    std::vector<int> Lost;
  };
  const TStrip strips[] = {
      {&scene.Left,
       &pair.Left,
       TRenderedPair::kLeft - kStrip,
       TRenderedPair::kLeft,
       {kBlue, kGreen}},
      {&scene.Right,
       &pair.Right,
       TRenderedPair::kRight - TRenderedPair::kNear,
       TRenderedPair::kRight - TRenderedPair::kNear + kStrip,
       {kRed}},
  };
  for (const TStrip& strip : strips) {
    for (int channel : strip.Lost) {
      double error = 0;
      int count = 0;
      for (int y = TRenderedPair::kTop; y < TRenderedPair::kBottom; ++y) {
        for (int x = strip.From; x < strip.To; ++x, ++count)
          error += std::abs(At(*strip.Truth, x, y, channel) - At(*strip.Found, x, y, channel));
      }
      // Background and rectangle differ by 90 to 160 levels in every lost
      // channel; a fill that crossed the edge would be off by that much.
      EXPECT_LT(error / count, 20.0) << "channel " << channel << " strip at " << strip.From;
    }
  }
}

TEST(RecoverColourPair, GreyAnaglyphGivesTwoGreyViews) {
  const TImage grey = Filled(120, 80, [](int x, int y, std::uint8_t* p) {
    p[0] = p[1] = p[2] = static_cast<std::uint8_t>(255 * Texture(x, y, 5));
  });
  const colour::TColourPair pair = colour::RecoverColourPair(grey);
  EXPECT_EQ(pair.Left.Bgr, grey.Bgr);
  EXPECT_EQ(pair.Right.Bgr, grey.Bgr);
}

// Too small to match anything: both views are the anaglyph as it is.
class TinyPictureTest : public testing::TestWithParam<TPictureCase> {};

TEST_P(TinyPictureTest, GivesTheAnaglyphsChannels) {
  const TImage anaglyph = GetParam().Make();
  const colour::TColourPair pair = colour::RecoverColourPair(anaglyph);
  EXPECT_EQ(pair.Left.Bgr, anaglyph.Bgr);
  EXPECT_EQ(pair.Right.Bgr, anaglyph.Bgr);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TinyPictureTest,
    testing::Values(TPictureCase{"one_pixel", [] { return Filled(1, 1, Noise); }},
                    TPictureCase{"one_column", [] { return Filled(1, 300, Noise); }},
                    TPictureCase{"one_row", [] { return Filled(300, 1, Noise); }},
                    TPictureCase{"two_by_two", [] { return Filled(2, 2, Noise); }},
                    TPictureCase{"empty", [] { return TImage{}; }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(RecoverColourPair, RefusesSizesThatDisagreeWithTheBytes) {
  EXPECT_THROW(colour::RecoverColourPair({4, 4, std::vector<std::uint8_t>(47)}),
               std::invalid_argument);
  EXPECT_THROW(colour::RecoverColourPair({-1, 4, {}}), std::invalid_argument);
  // Larger than the limit: refused before the byte count is even looked at.
  EXPECT_THROW(colour::RecoverColourPair({1 << 15, 1 << 14, {}}), std::length_error);
}

}  // namespace

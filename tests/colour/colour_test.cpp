#include "colour/colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <opencv2/core.hpp>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "chroma_halved.h"
#include "colour/matching.h"
#include "colour/transfer.h"

namespace {

constexpr int kBlue = 0, kGreen = 1, kRed = 2;

using colour::TImage;
using colour_tests::ChromaHalved;
using frames::ChannelBit;
using frames::TChannel;

constexpr std::uint8_t kRedBit = ChannelBit(TChannel::Red), kGreenBit = ChannelBit(TChannel::Green),
                       kBlueBit = ChannelBit(TChannel::Blue);

struct TSchemeCase {
  const char* Name;
  frames::TAnaglyphScheme Scheme;
};
// Every scheme the batch tool names.
const TSchemeCase kSchemes[] = {
    {"red_cyan", frames::kRedCyan},           {"cyan_red", frames::kCyanRed},
    {"green_magenta", frames::kGreenMagenta}, {"magenta_green", frames::kMagentaGreen},
    {"amber_blue", frames::kAmberBlue},       {"blue_amber", frames::kBlueAmber}};

std::vector<int> Channels(const frames::TAnaglyphView& view) {
  std::vector<int> channels;
  for (int c : {kBlue, kGreen, kRed})
    if (view.Channels & ChannelBit(static_cast<TChannel>(c))) channels.push_back(c);
  return channels;
}

std::uint8_t At(const TImage& image, int x, int y, int channel) {
  return image.Bgr[3 * (static_cast<std::size_t>(y) * image.Width + x) + channel];
}

// Repeatable noise in [0, 1], one value a grid point.
double HashedLevel(long x, long y, unsigned seed) {
  unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u ^ seed;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<double>(h >> 16 & 0xFF) / 255.0;
}

// A repeatable texture in [0, 1]: per-pixel noise over a slow wave, so that
// every block has something to match and neighbouring blocks differ.
double Texture(int x, int y, unsigned seed) {
  return 0.5 * HashedLevel(x, y, seed) +
         0.25 * (1.0 + std::sin(0.23 * x + 0.9 * std::sin(0.17 * y)));
}

struct TColour {
  double Blue, Green, Red;
};

// A surface's colour under its shading, into one pixel.
void Shaded(const TColour& c, double shade, std::uint8_t* p) {
  p[kBlue] = static_cast<std::uint8_t>(c.Blue * shade);
  p[kGreen] = static_cast<std::uint8_t>(c.Green * shade);
  p[kRed] = static_cast<std::uint8_t>(c.Red * shade);
}

// The red/cyan anaglyph of two views: the left's red, the right's green and blue.
TImage RedCyanOf(const TImage& left, const TImage& right) {
  TImage anaglyph = right;
  for (std::size_t i = 0; i < anaglyph.Bgr.size(); i += 3)
    anaglyph.Bgr[i + kRed] = left.Bgr[i + kRed];
  return anaglyph;
}

// A textured background and a nearer rectangle, seen by both eyes: the left
// view's pixel x shows what the right view shows at x - disparity.
struct TRenderedPair {
  static constexpr int kWidth = 160, kHeight = 120;
  static constexpr int kFar = 2;
  static constexpr int kLeft = 60, kTop = 30, kRight = 110,
                       kBottom = 90;  // the rectangle, left view
  int Near;  // the rectangle's disparity; Near - kFar is the occlusions' width
  TColour Background{200, 180, 60}, Shape{40, 140, 230};
  // When set, the background is a checkerboard of 4-pixel cells of both colours.
  std::optional<TColour> Motif;
  // When set, the rectangle's columns [kPatchLeft, kPatchRight) are this
  // colour, flat: nothing there to match.
  std::optional<TColour> Patch;
  static constexpr int kPatchLeft = kLeft + 20, kPatchRight = kLeft + 30;
  TImage Left, Right;

  explicit TRenderedPair(int near = 12, TColour shape = {40, 140, 230},
                         std::optional<TColour> motif = {}, std::optional<TColour> patch = {})
      : Near(near), Shape(shape), Motif(motif), Patch(patch), Left(Render(0)), Right(Render(1)) {}

  static bool InShape(int x, int y) { return x >= kLeft && x < kRight && y >= kTop && y < kBottom; }

  TImage Render(int eye) const {
    TImage image{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{3} * kWidth * kHeight)};
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int shapeX = x + eye * Near;
        const bool near = InShape(shapeX, y);
        const int backX = x + eye * kFar;
        const bool motif = Motif && (backX / 4 + y / 4) % 2 == 1;
        const TColour& c = near ? Shape : motif ? *Motif : Background;
        const double t = near ? Texture(shapeX, y, 7) : Texture(backX, y, 3);
        const double shade = 0.45 + 0.55 * t;
        std::uint8_t* p = &image.Bgr[3 * (static_cast<std::size_t>(y) * kWidth + x)];
        if (near && Patch && shapeX >= kPatchLeft && shapeX < kPatchRight) {
          p[kBlue] = static_cast<std::uint8_t>(Patch->Blue);
          p[kGreen] = static_cast<std::uint8_t>(Patch->Green);
          p[kRed] = static_cast<std::uint8_t>(Patch->Red);
          continue;
        }
        Shaded(c, shade, p);
      }
    }
    return image;
  }

  TImage Anaglyph() const { return RedCyanOf(Left, Right); }
};

// Each view's own channels of a pair, as `scheme` shares them out.
TImage AnaglyphOf(const TRenderedPair& scene, const frames::TAnaglyphScheme& scheme) {
  TImage anaglyph = scene.Right;
  for (std::size_t i = 0; i < anaglyph.Bgr.size(); i += 3)
    for (int c : Channels(scheme.Left)) anaglyph.Bgr[i + c] = scene.Left.Bgr[i + c];
  return anaglyph;
}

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
void PrintTo(const TSchemeCase& c, std::ostream* out) { *out << c.Name; }

// A picture made for the scheme it is read in.
struct TSchemePictureCase {
  const char* Name;
  std::function<TImage(const frames::TAnaglyphScheme&)> Make;
};

void PrintTo(const TSchemePictureCase& c, std::ostream* out) { *out << c.Name; }

// Whatever the scheme, each view keeps the channels a lossless anaglyph
// holds for it. (Halved chroma mends them: HalfChromaTest.)
class KeptChannelsTest
    : public testing::TestWithParam<std::tuple<TSchemePictureCase, TSchemeCase>> {};

TEST_P(KeptChannelsTest, AreTheAnaglyphsExactly) {
  const auto& [picture, scheme] = GetParam();
  const TImage anaglyph = picture.Make(scheme.Scheme);
  const colour::TColourPair pair = colour::RecoverColourPair(anaglyph, scheme.Scheme);
  ASSERT_EQ(pair.Left.Bgr.size(), anaglyph.Bgr.size());
  ASSERT_EQ(pair.Right.Bgr.size(), anaglyph.Bgr.size());
  EXPECT_EQ(pair.Left.Width, anaglyph.Width);
  EXPECT_EQ(pair.Right.Height, anaglyph.Height);
  for (std::size_t i = 0; i < anaglyph.Bgr.size(); i += 3) {
    for (int c : Channels(scheme.Scheme.Left))
      ASSERT_EQ(pair.Left.Bgr[i + c], anaglyph.Bgr[i + c]) << "pixel " << i / 3;
    for (int c : Channels(scheme.Scheme.Right))
      ASSERT_EQ(pair.Right.Bgr[i + c], anaglyph.Bgr[i + c]) << "pixel " << i / 3;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, KeptChannelsTest,
    testing::Combine(
        testing::Values(
            TSchemePictureCase{
                "rendered_pair",
                [](const auto& scheme) { return AnaglyphOf(TRenderedPair(), scheme); }},
            TSchemePictureCase{"noise", [](const auto&) { return Filled(97, 41, Noise); }},
            TSchemePictureCase{"wide_and_low", [](const auto&) { return Filled(400, 9, Noise); }}),
        testing::ValuesIn(kSchemes)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
    });

TEST(RecoverColourPair, BringsTheLostChannelsOverOnARenderedPair) {
  const TRenderedPair scene;
  const TImage anaglyph = scene.Anaglyph();
  const colour::TColourPair pair = colour::RecoverColourPair(anaglyph, frames::kRedCyan);
  // The anaglyph as it is scores about 18 dB here; matching and filling
  // reach 36 and 30 dB, occlusions beside the rectangle included.
  EXPECT_LT(Psnr(scene.Left, anaglyph, {kBlue, kGreen}), 20.0);
  EXPECT_GE(Psnr(scene.Left, pair.Left, {kBlue, kGreen}), 28.0);
  EXPECT_GE(Psnr(scene.Right, pair.Right, {kRed}), 28.0);
}

// Channel `c` of a pixel moves to byte To[c].
struct TRelabelling {
  const char* Name;
  std::array<int, 3> To;
};

void PrintTo(const TRelabelling& c, std::ostream* out) { *out << c.Name; }

TImage Relabelled(const TImage& image, const TRelabelling& relabelling) {
  TImage out = image;
  for (std::size_t i = 0; i < image.Bgr.size(); i += 3)
    for (int c = 0; c < 3; ++c) out.Bgr[i + relabelling.To[c]] = image.Bgr[i + c];
  return out;
}

frames::TAnaglyphView Relabelled(const frames::TAnaglyphView& view,
                                 const TRelabelling& relabelling) {
  frames::TAnaglyphView out{0, static_cast<TChannel>(relabelling.To[static_cast<int>(view.Match)]),
                            nullptr};
  for (int c : Channels(view)) out.Channels |= ChannelBit(static_cast<TChannel>(relabelling.To[c]));
  return out;
}

// Recovery knows channels only through the scheme: the same pair under
// relabelled channels and the scheme relabelled alike comes back as the same
// bytes relabelled. A channel taken as fixed anywhere would break this.
class RelabelledChannelsTest : public testing::TestWithParam<TRelabelling> {};

TEST_P(RelabelledChannelsTest, GiveTheSameViewsRelabelled) {
  const TRelabelling& relabelling = GetParam();
  const TImage anaglyph = TRenderedPair().Anaglyph();
  const colour::TColourPair pair = colour::RecoverColourPair(anaglyph, frames::kRedCyan);
  const frames::TAnaglyphScheme scheme{Relabelled(frames::kRedCyan.Left, relabelling),
                                       Relabelled(frames::kRedCyan.Right, relabelling)};
  const colour::TColourPair relabelled =
      colour::RecoverColourPair(Relabelled(anaglyph, relabelling), scheme);
  EXPECT_TRUE(relabelled.Left.Bgr == Relabelled(pair.Left, relabelling).Bgr);
  EXPECT_TRUE(relabelled.Right.Bgr == Relabelled(pair.Right, relabelling).Bgr);
}

// Red and green exchanged make red/cyan green/magenta; red and blue, blue
// against green and red.
INSTANTIATE_TEST_SUITE_P(
    Relabellings, RelabelledChannelsTest,
    testing::Values(TRelabelling{"red_and_green_exchanged", {kBlue, kRed, kGreen}},
                    TRelabelling{"red_and_blue_exchanged", {kRed, kGreen, kBlue}},
                    TRelabelling{"rotated", {kGreen, kRed, kBlue}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Beside the rectangle each view sees background the other view does not:
// left of it in the left view, right of it in the right view. Those strips
// must take the background's colour, not the rectangle's across its edge,
// however wide they are, and also where the kept channels show no edge
// (the right view's green and blue alike on both): then only the width of
// the step says where the background begins. A background of two colours
// whose green and blue have one mean but differ each (a cyan and a
// pale yellow) must give each hidden pixel the red of the colour its green
// and blue match.
struct TOcclusionCase {
  const char* Name;
  int Near;
  TColour Shape{40, 140, 230};
  std::optional<TColour> Motif{};
};
void PrintTo(const TOcclusionCase& c, std::ostream* out) { *out << c.Name; }
const TOcclusionCase kOcclusions[] = {
    {"narrow", 12},
    {"tenth_of_the_width", 18},
    {"kept_channels_alike", 18, {200, 180, 230}},
    {"two_colours_of_one_green_and_blue_mean", 18, {40, 140, 230}, TColour{140, 240, 230}}};

class OcclusionTest : public testing::TestWithParam<TOcclusionCase> {};

TEST_P(OcclusionTest, IsFilledFromItsOwnSideOfAStrongEdge) {
  const TRenderedPair scene(GetParam().Near, GetParam().Shape, GetParam().Motif);
  const colour::TColourPair pair = colour::RecoverColourPair(scene.Anaglyph(), frames::kRedCyan);
  const int strip = scene.Near - TRenderedPair::kFar;
  struct TStrip {
    const TImage* Truth;
    const TImage* Found;
    int From, To;
    std::vector<int> Lost;
  };
  const TStrip strips[] = {
      {&scene.Left,
       &pair.Left,
       TRenderedPair::kLeft - strip,
       TRenderedPair::kLeft,
       {kBlue, kGreen}},
      {&scene.Right,
       &pair.Right,
       TRenderedPair::kRight - scene.Near,
       TRenderedPair::kRight - scene.Near + strip,
       {kRed}},
  };
  for (const TStrip& s : strips) {
    for (int channel : s.Lost) {
      double error = 0;
      int count = 0;
      for (int y = TRenderedPair::kTop; y < TRenderedPair::kBottom; ++y) {
        for (int x = s.From; x < s.To; ++x, ++count)
          error += std::abs(At(*s.Truth, x, y, channel) - At(*s.Found, x, y, channel));
      }
      // Background and rectangle differ by 90 to 170 levels in the lost
      // channels; a fill that crossed the edge would be off by that much.
      EXPECT_LT(error / count, 20.0) << "channel " << channel << " strip at " << s.From;
    }
  }
}

// Two real cameras never see the same fine detail: each adds its own noise.
// A surface whose colour is its shading times one hue shares its detail
// across channels, so the left view's own red tells its green and blue
// better than the right camera's noisy ones, which are sampled over.
TEST(RecoverColourPair, BroughtOverChannelsFollowTheViewsOwnDetail) {
  constexpr int kWidth = 240, kHeight = 160, kDisparity = 6;
  const TColour hue{120, 180, 220};
  const auto noise = [](int x, int y, int channel) {
    return 24.0 * (Texture(x * 3 + channel, y, 77) - Texture(x * 3 + channel, y, 78));
  };
  const auto render = [&](int eye) {
    return Filled(kWidth, kHeight, [&](int x, int y, std::uint8_t* p) {
      const int u = x + eye * kDisparity;
      const double shade = 0.3 + 0.7 * Texture(u, y, 4);
      const double levels[3] = {hue.Blue * shade, hue.Green * shade, hue.Red * shade};
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<std::uint8_t>(std::clamp(levels[c] + eye * noise(x, y, c), 0.0, 255.0));
    });
  };
  const TImage left = render(0), right = render(1);
  const TImage anaglyph = RedCyanOf(left, right);
  const colour::TColourPair found = colour::RecoverColourPair(anaglyph, frames::kRedCyan);
  double error = 0, noiseLevel = 0;
  for (int y = 8; y < kHeight - 8; ++y) {
    for (int x = kDisparity + 8; x < kWidth - 8; ++x) {
      for (int channel : {kBlue, kGreen}) {
        error += std::abs(At(left, x, y, channel) - At(found.Left, x, y, channel));
        noiseLevel += std::abs(noise(x - kDisparity, y, channel));
      }
    }
  }
  // Sampled as the right camera shows them, the error is about its noise.
  EXPECT_LT(error, 0.7 * noiseLevel)
      << "mean noise " << noiseLevel / (2.0 * (kHeight - 16) * (kWidth - kDisparity - 16));
}

TEST(RecoverColourPair, GreyAnaglyphGivesTwoGreyViews) {
  const TImage grey = Filled(120, 80, [](int x, int y, std::uint8_t* p) {
    p[0] = p[1] = p[2] = static_cast<std::uint8_t>(255 * Texture(x, y, 5));
  });
  const colour::TColourPair pair = colour::RecoverColourPair(grey, frames::kRedCyan);
  EXPECT_EQ(pair.Left.Bgr, grey.Bgr);
  EXPECT_EQ(pair.Right.Bgr, grey.Bgr);
}

// Too small to match anything: both views are the anaglyph as it is.
class TinyPictureTest : public testing::TestWithParam<TPictureCase> {};

TEST_P(TinyPictureTest, GivesTheAnaglyphsChannels) {
  const TImage anaglyph = GetParam().Make();
  const colour::TColourPair pair = colour::RecoverColourPair(anaglyph, frames::kRedCyan);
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

// Collects the bands it is handed into whole views, and the depth map when
// asked for, and can stop the recovery after a number of bands.
class TBandsCollected final : public colour::TViewSink {
 public:
  TBandsCollected(int width, int height, int bandRows, int stopAfter = -1, bool depth = false)
      : Views{{width, height, std::vector<std::uint8_t>(std::size_t{3} * width * height)},
              {width, height, std::vector<std::uint8_t>(std::size_t{3} * width * height)}},
        bandRows_(bandRows),
        stopAfter_(stopAfter),
        left_(std::size_t{3} * width * bandRows),
        right_(left_.size()) {
    if (depth) {
      // Filled with a value no map holds, so that a row left unwritten shows.
      Depth.assign(std::size_t{1} * width * height, 0xFFFF);
      depth_.assign(std::size_t{1} * width * bandRows, 0xFFFF);
    }
  }
  int BandRows() const override { return bandRows_; }
  std::uint8_t* LeftBand() override { return left_.data(); }
  std::uint8_t* RightBand() override { return right_.data(); }
  std::uint16_t* DepthBand() override { return depth_.empty() ? nullptr : depth_.data(); }
  bool BandDone(int y, int count) override {
    EXPECT_EQ(y, next_) << "bands out of order";
    EXPECT_GE(count, 1);
    EXPECT_LE(count, bandRows_);
    const std::size_t row = std::size_t{3} * Views.Left.Width;
    std::copy_n(left_.begin(), row * count, Views.Left.Bgr.begin() + row * y);
    std::copy_n(right_.begin(), row * count, Views.Right.Bgr.begin() + row * y);
    if (!depth_.empty()) {
      const std::size_t depthRow = Views.Left.Width;
      std::copy_n(depth_.begin(), depthRow * count, Depth.begin() + depthRow * y);
    }
    next_ = y + count;
    return ++Bands != stopAfter_;
  }

  colour::TColourPair Views;
  std::vector<std::uint16_t> Depth;  // the left view's, in sixteenths of a pixel
  int Bands = 0;

 private:
  int bandRows_;
  int stopAfter_;
  int next_ = 0;
  std::vector<std::uint8_t> left_, right_;
  std::vector<std::uint16_t> depth_;
};

struct TBandCase {
  const char* Name;
  int BandRows;
};

void PrintTo(const TBandCase& c, std::ostream* out) { *out << c.Name; }

// Composed band by band into the caller's memory, the views are the bytes
// the whole views are, however the bands fall.
class BandsTest : public testing::TestWithParam<std::tuple<TPictureCase, TBandCase>> {};

TEST_P(BandsTest, GiveTheWholeViewsBytes) {
  const auto& [picture, band] = GetParam();
  const TImage anaglyph = picture.Make();
  const colour::TColourPair whole = colour::RecoverColourPair(anaglyph, frames::kRedCyan);
  const int rows = band.BandRows > 0 ? band.BandRows : anaglyph.Height - band.BandRows;
  TBandsCollected bands(anaglyph.Width, anaglyph.Height, rows);
  EXPECT_TRUE(colour::RecoverColourPair({anaglyph.Width, anaglyph.Height, anaglyph.Bgr.data()},
                                        frames::kRedCyan, bands));
  EXPECT_EQ(bands.Bands, (anaglyph.Height + rows - 1) / rows);
  EXPECT_TRUE(bands.Views.Left.Bgr == whole.Left.Bgr);
  EXPECT_TRUE(bands.Views.Right.Bgr == whole.Right.Bgr);
}

// BandRows 0 and below: the picture's height and that many rows more.
INSTANTIATE_TEST_SUITE_P(
    Bands, BandsTest,
    testing::Combine(
        testing::Values(TPictureCase{"rendered_pair", [] { return TRenderedPair().Anaglyph(); }},
                        TPictureCase{"grey",
                                     [] {
                                       return Filled(50, 23, [](int x, int y, std::uint8_t* p) {
                                         p[0] = p[1] = p[2] = static_cast<std::uint8_t>(x * y);
                                       });
                                     }}),
        testing::Values(TBandCase{"one_row", 1}, TBandCase{"seven_rows", 7},
                        TBandCase{"whole_picture", 0}, TBandCase{"more_than_the_picture", -5})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
    });

TEST(RecoverColourPair, StopsWhenTheSinkSaysSo) {
  const TImage anaglyph = TRenderedPair().Anaglyph();
  TBandsCollected bands(anaglyph.Width, anaglyph.Height, 10, 2);
  EXPECT_FALSE(colour::RecoverColourPair({anaglyph.Width, anaglyph.Height, anaglyph.Bgr.data()},
                                         frames::kRedCyan, bands));
  EXPECT_EQ(bands.Bands, 2);
}

// The rendered pair in colours every channel shows, so that each scheme has
// texture to match on.
TRenderedPair InAllChannels(int near = 12) {
  TRenderedPair scene(near);
  scene.Background = {170, 190, 150};
  scene.Shape = {120, 200, 220};
  scene.Left = scene.Render(0);
  scene.Right = scene.Render(1);
  return scene;
}

// The left view's depth map against the disparities the pair was rendered
// with, for every scheme and however the bands fall: nearly every value given
// is within a pixel of the truth, and most pixels the right view also sees
// get one. Occluded pixels may be anything.
class DepthTest : public testing::TestWithParam<std::tuple<TSchemeCase, TBandCase>> {};

TEST_P(DepthTest, FollowsTheRenderedDisparity) {
  const auto& [scheme, band] = GetParam();
  const TRenderedPair scene = InAllChannels();
  const TImage anaglyph = AnaglyphOf(scene, scheme.Scheme);
  TBandsCollected bands(anaglyph.Width, anaglyph.Height, band.BandRows, -1, true);
  ASSERT_TRUE(colour::RecoverColourPair({anaglyph.Width, anaglyph.Height, anaglyph.Bgr.data()},
                                        scheme.Scheme, bands));
  int visible = 0, given = 0, close = 0;
  for (int y = 0; y < anaglyph.Height; ++y) {
    for (int x = 0; x < anaglyph.Width; ++x) {
      const bool near = TRenderedPair::InShape(x, y);
      // A background pixel that the shape covers in the right view.
      if (!near && TRenderedPair::InShape(x - TRenderedPair::kFar + scene.Near, y)) continue;
      const int truth = 16 * (near ? scene.Near : TRenderedPair::kFar);
      const int found = bands.Depth[static_cast<std::size_t>(y) * anaglyph.Width + x];
      ASSERT_NE(found, 0xFFFF) << "unwritten at " << x << ", " << y;
      ++visible;
      if (found == 0) continue;
      ++given;
      if (std::abs(found - truth) <= 16) ++close;
    }
  }
  EXPECT_GT(given, visible * 7 / 10);
  EXPECT_GT(close, given * 95 / 100);
}

INSTANTIATE_TEST_SUITE_P(
    SchemesAndBands, DepthTest,
    testing::Combine(testing::ValuesIn(kSchemes),
                     testing::Values(TBandCase{"one_band", TRenderedPair::kHeight},
                                     TBandCase{"seven_rows", 7})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
    });

// Half-resolution chroma is told from the pixels alone, whatever the scheme:
// it gives every channel luma's fine detail, which a lossless anaglyph's
// views never share.
class HalfChromaTest : public testing::TestWithParam<TSchemeCase> {};

TEST_P(HalfChromaTest, IsToldFromTheSharedFineDetail) {
  const frames::TAnaglyphScheme& scheme = GetParam().Scheme;
  const TImage lossless = AnaglyphOf(TRenderedPair(), scheme);
  const TImage halved = ChromaHalved(lossless);
  EXPECT_FALSE(
      colour::SharesFineDetail({lossless.Width, lossless.Height, lossless.Bgr.data()}, scheme));
  EXPECT_TRUE(colour::SharesFineDetail({halved.Width, halved.Height, halved.Bgr.data()}, scheme));
}

// The share of the rectangle's pixels whose depth, through half-resolution
// chroma, is within a pixel of the rectangle's.
double RectangleDepthThroughHalfChroma(const TRenderedPair& scene,
                                       const frames::TAnaglyphScheme& scheme) {
  const TImage anaglyph = ChromaHalved(AnaglyphOf(scene, scheme));
  TBandsCollected bands(anaglyph.Width, anaglyph.Height, anaglyph.Height, -1, true);
  EXPECT_TRUE(colour::RecoverColourPair({anaglyph.Width, anaglyph.Height, anaglyph.Bgr.data()},
                                        scheme, bands));
  int inside = 0, close = 0;
  for (int y = TRenderedPair::kTop; y < TRenderedPair::kBottom; ++y) {
    for (int x = TRenderedPair::kLeft; x < TRenderedPair::kRight; ++x, ++inside) {
      const int found = bands.Depth[static_cast<std::size_t>(y) * anaglyph.Width + x];
      if (std::abs(found - 16 * scene.Near) <= 16) ++close;
    }
  }
  return static_cast<double>(close) / inside;
}

// Through half-resolution chroma both match channels carry luma's fine
// detail where it lies, which matches at no disparity: the rectangle must
// still be found at its own depth, near or far.
TEST(HalfChroma, KeepsTheRectanglesDepth) {
  for (int near : {6, 12, 20})
    EXPECT_GT(RectangleDepthThroughHalfChroma(TRenderedPair(near), frames::kRedCyan), 0.9)
        << "disparity " << near;
}

// In every scheme: a JPEG's blue is nearly all luma's detail, so on schemes
// matched on blue whole surfaces match at zero disparity; the channels
// blurred past that detail must give the rectangle its depth there.
TEST_P(HalfChromaTest, KeepsMuchOfTheRectanglesDepth) {
  for (int near : {6, 12, 20})
    EXPECT_GT(RectangleDepthThroughHalfChroma(InAllChannels(near), GetParam().Scheme), 1.0 / 3)
        << "disparity " << near;
}

// Through half-resolution chroma, in every scheme, the lost channels come
// over about as well as the chroma allows: the correction for luma's shared
// detail must shrink the error whichever view weighs more in luma.
TEST_P(HalfChromaTest, BringsTheLostChannelsOver) {
  const frames::TAnaglyphScheme& scheme = GetParam().Scheme;
  const TRenderedPair scene = InAllChannels();
  const colour::TColourPair pair =
      colour::RecoverColourPair(ChromaHalved(AnaglyphOf(scene, scheme)), scheme);
  const auto lost = [](const frames::TAnaglyphView& view) {
    std::vector<int> channels;
    for (int c : {kBlue, kGreen, kRed})
      if (!(view.Channels & ChannelBit(static_cast<TChannel>(c)))) channels.push_back(c);
    return channels;
  };
  // 22 to 30 dB here; a correction that grows the error gave 9 to 20 dB.
  EXPECT_GE(Psnr(scene.Left, pair.Left, lost(scheme.Left)), 21.0);
  EXPECT_GE(Psnr(scene.Right, pair.Right, lost(scheme.Right)), 21.0);
}

// Through half-resolution chroma each kept channel also holds luma's fine
// detail of the other view. Taking it out brings every view's kept channels
// nearer the truth than the file's own.
TEST_P(HalfChromaTest, TakesTheOtherViewsDetailOutOfTheKeptChannels) {
  const frames::TAnaglyphScheme& scheme = GetParam().Scheme;
  const TRenderedPair scene = InAllChannels();
  const TImage anaglyph = ChromaHalved(AnaglyphOf(scene, scheme));
  const colour::TColourPair pair = colour::RecoverColourPair(anaglyph, scheme);
  const double file[2] = {Psnr(scene.Left, anaglyph, Channels(scheme.Left)),
                          Psnr(scene.Right, anaglyph, Channels(scheme.Right))};
  const double mended[2] = {Psnr(scene.Left, pair.Left, Channels(scheme.Left)),
                            Psnr(scene.Right, pair.Right, Channels(scheme.Right))};
  // 0.8 to 4.7 dB nearer here, the least where a view weighs most in luma.
  for (int v = 0; v < 2; ++v)
    EXPECT_GT(mended[v], file[v] + 0.5) << (v == 0 ? "left" : "right") << " view";
}

// The left view's matches within a pixel of the rendered disparity, and the
// rest of them.
struct TMatchCount {
  int Right = 0, Wrong = 0;
};

TMatchCount CountMatches(const colour::TViewDisparity& match, int near) {
  TMatchCount count;
  for (int y = 0; y < match.Valid.rows; ++y) {
    for (int x = 0; x < match.Valid.cols; ++x) {
      if (!match.Valid.at<std::uint8_t>(y, x)) continue;
      const int truth = TRenderedPair::InShape(x, y) ? near : TRenderedPair::kFar;
      ++(std::abs(match.Disparity.at<float>(y, x) - truth) <= 1.0f ? count.Right : count.Wrong);
    }
  }
  return count;
}

// Through half-resolution chroma each match channel also holds the other
// view's fine detail where it lies. Matched again with that detail parted,
// more of the pair is found at its depth and much less at a wrong one.
TEST_P(HalfChromaTest, MatchesBetterOnceTheSharedDetailIsParted) {
  const frames::TAnaglyphScheme& scheme = GetParam().Scheme;
  for (int near : {6, 12, 20}) {
    const TImage anaglyph = ChromaHalved(AnaglyphOf(InAllChannels(near), scheme));
    const colour::TImageView view{anaglyph.Width, anaglyph.Height, anaglyph.Bgr.data()};
    ASSERT_TRUE(colour::SharesFineDetail(view, scheme));
    // Small enough to be matched at its own size.
    const cv::Mat working(anaglyph.Height, anaglyph.Width, CV_8UC3,
                          const_cast<std::uint8_t*>(anaglyph.Bgr.data()));
    const TMatchCount first = CountMatches(colour::MatchViews(working, scheme, true).Left, near);
    const TMatchCount parted =
        CountMatches(colour::MatchWorkingCopy(view, working, scheme, true).Left, near);
    EXPECT_GT(parted.Right, first.Right) << "disparity " << near;
    EXPECT_LT(4 * parted.Wrong, 3 * first.Wrong) << "disparity " << near;
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, HalfChromaTest, testing::ValuesIn(kSchemes),
                         [](const auto& info) { return std::string(info.param.Name); });

// The strip the right view cannot see lies on the background: the dense map
// gives it the background's disparity, not the rectangle's, and gives every
// pixel a value.
TEST_P(OcclusionTest, HasTheFartherSurfacesDepth) {
  const TRenderedPair scene(GetParam().Near, GetParam().Shape, GetParam().Motif);
  const TImage anaglyph = scene.Anaglyph();
  TBandsCollected bands(anaglyph.Width, anaglyph.Height, anaglyph.Height, -1, true);
  ASSERT_TRUE(colour::RecoverColourPair({anaglyph.Width, anaglyph.Height, anaglyph.Bgr.data()},
                                        frames::kRedCyan, bands));
  EXPECT_EQ(std::ranges::count(bands.Depth, 0), 0);
  const int strip = scene.Near - TRenderedPair::kFar;
  int count = 0, close = 0;
  for (int y = TRenderedPair::kTop; y < TRenderedPair::kBottom; ++y) {
    for (int x = TRenderedPair::kLeft - strip; x < TRenderedPair::kLeft; ++x, ++count) {
      const int found = bands.Depth[static_cast<std::size_t>(y) * anaglyph.Width + x];
      if (std::abs(found - 16 * TRenderedPair::kFar) <= 16) ++close;
    }
  }
  EXPECT_GT(close, count * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Widths, OcclusionTest, testing::ValuesIn(kOcclusions),
                         [](const auto& info) { return std::string(info.param.Name); });

// A smooth random texture in [0, 1] at any real column: noise on lattices 3
// and 11 pixels apart, eased between lattice points, so that a view sampled
// between pixels is still exact.
double SmoothTexture(double u, int y) {
  const auto octave = [&](double spacing, unsigned seed) {
    const double i = u / spacing, j = y / spacing;
    const long i0 = static_cast<long>(std::floor(i)), j0 = static_cast<long>(std::floor(j));
    const auto ease = [](double t) { return t * t * (3 - 2 * t); };
    const double fi = ease(i - i0), fj = ease(j - j0);
    const double top = (1 - fi) * HashedLevel(i0, j0, seed) + fi * HashedLevel(i0 + 1, j0, seed);
    const double bottom =
        (1 - fi) * HashedLevel(i0, j0 + 1, seed) + fi * HashedLevel(i0 + 1, j0 + 1, seed);
    return (1 - fj) * top + fj * bottom;
  };
  return 0.6 * octave(3, 1) + 0.4 * octave(11, 2);
}

// A picture matched on a copy less than two thirds of its width, of one
// surface slanting from 30 to 50 pixels of disparity: the depth map must
// follow it to a fraction of a pixel, finer than the copy's pixels can say.
TEST(RecoverColourPair, GivesBigPicturesDepthFinerThanTheWorkingCopy) {
  constexpr int kWidth = 2400, kHeight = 1600;
  constexpr double kNear = 30, kSlope = 20.0 / kWidth;  // disparity kNear + kSlope x
  ASSERT_LT(colour::WorkingSize(kWidth, kHeight, false).width, kWidth / 1.5);
  TImage left{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{3} * kWidth * kHeight)};
  TImage right = left;
  const TColour hue{160, 200, 240};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t at = 3 * (static_cast<std::size_t>(y) * kWidth + x);
      Shaded(hue, 0.2 + 0.8 * SmoothTexture(x, y), &left.Bgr[at]);
      // The right view's x shows the surface's u where u - (kNear + kSlope u) = x.
      Shaded(hue, 0.2 + 0.8 * SmoothTexture((x + kNear) / (1 - kSlope), y), &right.Bgr[at]);
    }
  }
  const TImage anaglyph = RedCyanOf(left, right);
  TBandsCollected bands(kWidth, kHeight, 64, -1, true);
  ASSERT_TRUE(
      colour::RecoverColourPair({kWidth, kHeight, anaglyph.Bgr.data()}, frames::kRedCyan, bands));
  double error = 0;
  int counted = 0;
  for (int y = 8; y < kHeight - 8; ++y) {
    for (int x = 64; x < kWidth - 8; ++x) {  // what the right view also shows
      const double truth = kNear + kSlope * x;
      error += std::min(
          4.0, std::abs(bands.Depth[static_cast<std::size_t>(y) * kWidth + x] / 16.0 - truth));
      ++counted;
    }
  }
  EXPECT_LT(error / counted, 0.2) << "mean error in pixels";
}

// The pair's true match, both views, with the hidden strips and the pixels
// `unmatched` names (by the rectangle's column and the row) left unchecked.
colour::TStereoMatch TrueMatchExcept(const TRenderedPair& scene,
                                     const std::function<bool(int, int)>& unmatched) {
  const cv::Size size(TRenderedPair::kWidth, TRenderedPair::kHeight);
  const int strip = scene.Near - TRenderedPair::kFar;
  colour::TStereoMatch match;
  const struct {
    colour::TViewDisparity* Match;
    int Shift;  // the view's pixel x shows the rectangle's column x + Shift
    int HiddenFrom, HiddenTo;
  } matched[] = {{&match.Left, 0, TRenderedPair::kLeft - strip, TRenderedPair::kLeft},
                 {&match.Right, scene.Near, TRenderedPair::kRight - scene.Near,
                  TRenderedPair::kRight - scene.Near + strip}};
  for (const auto& m : matched) {
    m.Match->Disparity = cv::Mat(size, CV_32F);
    m.Match->Valid = cv::Mat(size, CV_8U);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const int shapeX = x + m.Shift;
        const bool near = TRenderedPair::InShape(shapeX, y);
        const bool hidden = !near && y >= TRenderedPair::kTop && y < TRenderedPair::kBottom &&
                            x >= m.HiddenFrom && x < m.HiddenTo;
        m.Match->Disparity.at<float>(y, x) =
            static_cast<float>(near ? scene.Near : TRenderedPair::kFar);
        m.Match->Valid.at<std::uint8_t>(y, x) = (near && unmatched(shapeX, y)) || hidden ? 0 : 255;
      }
    }
  }
  return match;
}

// Both views composed from the given match, as the anaglyph's working copy.
colour::TColourPair ComposedFrom(const TImage& anaglyph, const colour::TStereoMatch& match) {
  const cv::Mat working(anaglyph.Height, anaglyph.Width, CV_8UC3,
                        const_cast<std::uint8_t*>(anaglyph.Bgr.data()));
  const colour::TImageView view{anaglyph.Width, anaglyph.Height, anaglyph.Bgr.data()};
  TBandsCollected bands(anaglyph.Width, anaglyph.Height, anaglyph.Height);
  EXPECT_TRUE(colour::ComposeViews(view, frames::kRedCyan,
                                   colour::FillWorkingCopy(working, match, frames::kRedCyan),
                                   {colour::SharesFineDetail(view, frames::kRedCyan)}, bands));
  return bands.Views;
}

// The mean error of each view's lost channels over the rectangle's columns
// [fromX, toX) and rows [fromY, toY), as each view shows them.
std::vector<double> ErrorOnTheRectangle(const TRenderedPair& scene,
                                        const colour::TColourPair& found, int fromX, int toX,
                                        int fromY, int toY) {
  struct TView {
    const TImage* Truth;
    const TImage* Found;
    int Shift;
    std::vector<int> Lost;
  };
  const TView views[] = {{&scene.Left, &found.Left, 0, {kBlue, kGreen}},
                         {&scene.Right, &found.Right, scene.Near, {kRed}}};
  std::vector<double> errors;
  for (const TView& v : views) {
    for (int channel : v.Lost) {
      double error = 0;
      int count = 0;
      for (int y = fromY; y < toY; ++y) {
        for (int x = fromX; x < toX; ++x, ++count)
          error += std::abs(At(*v.Truth, x - v.Shift, y, channel) -
                            At(*v.Found, x - v.Shift, y, channel));
      }
      errors.push_back(error / count);
    }
  }
  return errors;
}

// A flat saturated patch on a near surface cannot be matched, and its kept
// channels are like nothing around it; its disparity is the surface's on
// both sides, so it is brought over from the other view, not filled. The
// match is given, true everywhere but on the patch and the hidden strips:
// what the matcher makes of the rest depends on how its search range falls,
// since the patch's edges, inverted between red and green, can fool it.
TEST(ComposeViews, BringsAFlatPatchOnANearSurfaceOver) {
  const TRenderedPair scene(12, {40, 140, 230}, {}, TColour{0, 0, 255});
  const colour::TStereoMatch match = TrueMatchExcept(scene, [](int x, int) {
    return x >= TRenderedPair::kPatchLeft && x < TRenderedPair::kPatchRight;
  });
  const std::vector<double> errors = ErrorOnTheRectangle(
      scene, ComposedFrom(scene.Anaglyph(), match), TRenderedPair::kPatchLeft + 1,
      TRenderedPair::kPatchRight - 1, TRenderedPair::kTop + 2, TRenderedPair::kBottom - 2);
  // Filled from alike neighbours, the left view's green came out some 165
  // levels off; brought over, what is left is the patch's blurred edges.
  for (std::size_t i = 0; i < errors.size(); ++i)
    EXPECT_LT(errors[i], 30.0) << "lost channel " << i;
}

// Rows across a near object that the matcher missed (a thin leaf's tip) take
// the background's disparity from both ends, and the other view shows them
// there too, yet they look like nothing behind: their colour must come from
// the object's own matched rows, not from the background.
TEST(ComposeViews, FillsUnmatchedRowsOfANearObjectFromItsOwnColour) {
  constexpr int kFrom = TRenderedPair::kTop + 10, kTo = TRenderedPair::kTop + 20;
  const TRenderedPair scene(12);
  const colour::TStereoMatch match =
      TrueMatchExcept(scene, [](int, int y) { return y >= kFrom && y < kTo; });
  const std::vector<double> errors =
      ErrorOnTheRectangle(scene, ComposedFrom(scene.Anaglyph(), match), TRenderedPair::kLeft + 2,
                          TRenderedPair::kRight - 2, kFrom, kTo);
  // The rectangle's lost channels differ from the background's by 60 to 170
  // levels: a fill from the background would be off by that much.
  for (std::size_t i = 0; i < errors.size(); ++i)
    EXPECT_LT(errors[i], 20.0) << "lost channel " << i;
}

// A near object's untextured part that the matcher missed lies, with the
// band the other view cannot see, between the object's last match and the
// background's first. The band is as wide as the step and the background
// matched just beyond it, so the object's disparity reaches its edge: whether
// the patch's kept level is a little nearer the background's than the
// object's, or far nearer but still unlike the background (a dark saturated
// patch, which through a JPEG split row by row into streaks). Only a patch
// that looks like the background is given to it. The right view has the
// band right of the object, the left view left of it.
struct TUntexturedPatch {
  const char* Name;
  int ObjectLevel, PatchLevel, BackgroundLevel;
  bool PatchIsNear;
  bool LeftView;
};

void PrintTo(const TUntexturedPatch& c, std::ostream* out) { *out << c.Name; }

class UntexturedPatchTest : public testing::TestWithParam<TUntexturedPatch> {};

TEST_P(UntexturedPatchTest, TakesTheSurfaceItLooksLike) {
  constexpr int kWidth = 120, kHeight = 24, kNear = 20;
  constexpr int kMatchedTo = 40, kEdge = 60, kBandTo = kEdge + kNear;
  const TUntexturedPatch& patch = GetParam();
  // Columns from the object's side: the right view's object lies left, the
  // left view's right.
  const auto column = [&](int x) { return patch.LeftView ? kWidth - 1 - x : x; };
  cv::Mat working(kHeight, kWidth, CV_8UC3);
  for (int x = 0; x < kWidth; ++x) {
    const int level = x < kMatchedTo ? patch.ObjectLevel
                      : x < kEdge    ? patch.PatchLevel
                                     : patch.BackgroundLevel;
    // The view's kept channels at the level, the other's at a flat 120.
    working.col(column(x)).setTo(patch.LeftView ? cv::Scalar(120, 120, level)
                                                : cv::Scalar(level, level, 120));
  }
  colour::TStereoMatch match;
  match.Left = {cv::Mat(working.size(), CV_32F, cv::Scalar(0)),
                cv::Mat(working.size(), CV_8U, cv::Scalar(255))};
  match.Right = {cv::Mat(working.size(), CV_32F, cv::Scalar(0)),
                 cv::Mat(working.size(), CV_8U, cv::Scalar(255))};
  colour::TViewDisparity& view = patch.LeftView ? match.Left : match.Right;
  for (int x = 0; x < kBandTo; ++x) {
    if (x < kMatchedTo)
      view.Disparity.col(column(x)).setTo(kNear);
    else
      view.Valid.col(column(x)).setTo(0);
  }
  const colour::TWorkingTransfer transfer =
      colour::FillWorkingCopy(working, match, frames::kRedCyan);
  const cv::Mat& found = patch.LeftView ? transfer.Left.Disparity : transfer.Right.Disparity;
  const float patchDisparity = patch.PatchIsNear ? kNear : 0.0f;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = kMatchedTo; x < kEdge - 2; ++x)
      ASSERT_FLOAT_EQ(found.at<float>(y, column(x)), patchDisparity) << column(x) << ", " << y;
    for (int x = kEdge + 2; x < kBandTo; ++x)
      ASSERT_FLOAT_EQ(found.at<float>(y, column(x)), 0.0f) << column(x) << ", " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, UntexturedPatchTest,
    testing::Values(TUntexturedPatch{"Level70On60", 100, 70, 60, true, false},
                    TUntexturedPatch{"Level40On70", 200, 40, 70, true, false},
                    TUntexturedPatch{"Level60On60", 200, 60, 60, false, false},
                    TUntexturedPatch{"LeftViewLevel70On60", 100, 70, 60, true, true},
                    TUntexturedPatch{"LeftViewLevel40On70", 200, 40, 70, true, true},
                    TUntexturedPatch{"LeftViewLevel60On60", 200, 60, 60, false, true}),
    [](const testing::TestParamInfo<TUntexturedPatch>& info) { return info.param.Name; });

// The left view's first 40 columns, which the right camera never sees, are
// filled from alike pixels. Red is 128 but for black bands (rows 0 to 7 of
// every 32); green is 50 on rows 16 to 23, midway between two bands, and 200
// on the other bright rows. Those rows look alike within two pixels; only 16
// pixels away do their diagonals fall on the bands, which tells them apart
// (from column 20 on, so that the pixels nearer the border, too near for the
// far look, stay out of the final filter's window).
TEST(ComposeViews, FillsAHiddenPixelFromThoseWhoseSurroundingsItShares) {
  constexpr int kWidth = 200, kHeight = 160, kNear = 40;
  const TImage anaglyph = Filled(kWidth, kHeight, [](int, int y, std::uint8_t* p) {
    const int row = y % 32;
    p[kRed] = row < 8 ? 0 : 128;
    p[kGreen] = row >= 16 && row < 24 ? 50 : 200;
    p[kBlue] = 120;
  });
  colour::TStereoMatch match;
  for (colour::TViewDisparity* view : {&match.Left, &match.Right})
    *view = {cv::Mat(kHeight, kWidth, CV_32F, cv::Scalar(kNear)),
             cv::Mat(kHeight, kWidth, CV_8U, cv::Scalar(255))};
  const colour::TColourPair found = ComposedFrom(anaglyph, match);
  for (int y : {52, 84})
    for (int x = 20; x < kNear; ++x)
      EXPECT_NEAR(found.Left.Bgr[3 * (static_cast<std::size_t>(y) * kWidth + x) + kGreen], 50, 15)
          << x << ", " << y;
}

// The final pass on pictures a pixel or two across, matched everywhere at
// zero, one row a band: a flat anaglyph's views are the anaglyph itself.
class ThinComposeTest : public testing::TestWithParam<TPictureCase> {};

TEST_P(ThinComposeTest, KeepsAFlatPictureAsItIs) {
  const TImage anaglyph = GetParam().Make();
  colour::TStereoMatch match;
  for (colour::TViewDisparity* view : {&match.Left, &match.Right}) {
    view->Disparity = cv::Mat(anaglyph.Height, anaglyph.Width, CV_32F, cv::Scalar(0));
    view->Valid = cv::Mat(anaglyph.Height, anaglyph.Width, CV_8U, cv::Scalar(255));
  }
  const cv::Mat working(anaglyph.Height, anaglyph.Width, CV_8UC3,
                        const_cast<std::uint8_t*>(anaglyph.Bgr.data()));
  TBandsCollected bands(anaglyph.Width, anaglyph.Height, 1);
  ASSERT_TRUE(
      colour::ComposeViews({anaglyph.Width, anaglyph.Height, anaglyph.Bgr.data()}, frames::kRedCyan,
                           colour::FillWorkingCopy(working, match, frames::kRedCyan), {}, bands));
  EXPECT_EQ(bands.Views.Left.Bgr, anaglyph.Bgr);
  EXPECT_EQ(bands.Views.Right.Bgr, anaglyph.Bgr);
}

void Flat(int, int, std::uint8_t* p) {
  p[kBlue] = 40;
  p[kGreen] = 120;
  p[kRed] = 200;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ThinComposeTest,
    testing::Values(TPictureCase{"one_pixel", [] { return Filled(1, 1, Flat); }},
                    TPictureCase{"one_column", [] { return Filled(1, 40, Flat); }},
                    TPictureCase{"one_row", [] { return Filled(40, 1, Flat); }},
                    TPictureCase{"two_by_two", [] { return Filled(2, 2, Flat); }},
                    TPictureCase{"two_columns", [] { return Filled(2, 40, Flat); }},
                    TPictureCase{"two_rows", [] { return Filled(40, 2, Flat); }}),
    [](const auto& info) { return std::string(info.param.Name); });

// The left view's first 64 columns, which the right camera never sees, hold
// a cloth of two motifs of one red (100) in alternate columns: squares 20
// pixels across in green 40, and stripes 6 pixels wide in green 200. Two
// pixels and 16 pixels away their insides look the same; only their means
// over 11 and 25 pixels tell them apart, and so the cloth's shown part tells
// each its colour.
TEST(ComposeViews, FillsAHiddenMotifByTheMotifsThatLookAlikeFartherOff) {
  constexpr int kWidth = 1024, kHeight = 192, kNear = 64, kCell = 32;
  enum TMotif { kCloth, kSquare, kStripe };
  const auto motif = [](int x, int y) {
    const int u = x % kCell, v = y % kCell;
    if (x / kCell % 2 == 0) return u >= 6 && u < 26 && v >= 6 && v < 26 ? kSquare : kCloth;
    return u >= 13 && u < 19 ? kStripe : kCloth;
  };
  constexpr std::uint8_t kRedOf[] = {200, 100, 100}, kGreenOf[] = {180, 40, 200};
  // Red is the left view's at x, green the right view's, which shows the
  // left view's x + kNear at x.
  const TImage anaglyph = Filled(kWidth, kHeight, [&](int x, int y, std::uint8_t* p) {
    p[kRed] = kRedOf[motif(x, y)];
    p[kGreen] = kGreenOf[motif(x + kNear, y)];
    p[kBlue] = 120;
  });
  colour::TStereoMatch match;
  for (colour::TViewDisparity* view : {&match.Left, &match.Right})
    *view = {cv::Mat(kHeight, kWidth, CV_32F, cv::Scalar(kNear)),
             cv::Mat(kHeight, kWidth, CV_8U, cv::Scalar(255))};
  const colour::TColourPair found = ComposedFrom(anaglyph, match);
  int checked[3] = {};
  for (int y = 16; y < kHeight - 16; ++y)
    for (int x = 0; x < kNear - 4; ++x) {
      const TMotif m = motif(x, y);
      // The motifs' insides, clear of their edges' blend.
      if (m == kCloth || motif(x - 2, y) != m || motif(x + 2, y) != m || motif(x, y - 2) != m ||
          motif(x, y + 2) != m)
        continue;
      ++checked[m];
      ASSERT_NEAR(found.Left.Bgr[3 * (static_cast<std::size_t>(y) * kWidth + x) + kGreen],
                  kGreenOf[m], 30)
          << (m == kSquare ? "square" : "stripe") << " at " << x << ", " << y;
    }
  EXPECT_GT(checked[kSquare], 200);
  EXPECT_GT(checked[kStripe], 200);
}

// A band the right camera cannot see, wider than the fill's rings reach,
// over a cloth of two colours told apart by red: its far end, beside the
// nearer object, has no alike pixel in reach and must take each stripe's
// colour from the cloth elsewhere, not one colour carried along the row.
TEST(ComposeViews, FillsABandWiderThanItsReachByTheClothsColours) {
  constexpr int kWidth = 640, kHeight = 120, kFar = 4, kNear = 224;
  // Hidden from the right camera: [kObject - (kNear - kFar), kObject), [80, 300).
  constexpr int kObject = 300;
  const TColour warm{60, 60, 200}, cool{120, 200, 90}, object{240, 120, 120};
  const auto render = [&](int eye) {
    return Filled(kWidth, kHeight, [&](int x, int y, std::uint8_t* p) {
      const bool near = x + eye * kNear >= kObject;
      const int u = near ? x + eye * kNear : x + eye * kFar;
      const TColour& c = near ? object : (u / 12) % 2 ? warm : cool;
      const double shade = 0.8 + 0.2 * Texture(u, y, near ? 5 : 9);
      Shaded(c, shade, p);
    });
  };
  const TImage left = render(0), right = render(1);
  const TImage anaglyph = RedCyanOf(left, right);
  // The true match, so that only the fill is tested.
  colour::TStereoMatch match;
  for (auto [view, eye] : {std::pair{&match.Left, 0}, std::pair{&match.Right, 1}}) {
    view->Disparity = cv::Mat(kHeight, kWidth, CV_32F);
    view->Valid = cv::Mat(kHeight, kWidth, CV_8U, cv::Scalar(255));
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        view->Disparity.at<float>(y, x) = x + eye * kNear >= kObject ? kNear : kFar;
  }
  const colour::TColourPair found = ComposedFrom(anaglyph, match);
  // The band's last 50 columns lie beyond the rings' 160.
  double error = 0;
  int count = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = kObject - 50; x < kObject - 2; ++x, ++count) {
      for (int channel : {kBlue, kGreen})
        error += std::abs(At(left, x, y, channel) - At(found.Left, x, y, channel)) / 2.0;
    }
  }
  // One colour carried along the row is some 100 levels off on average.
  EXPECT_LT(error / count, 10.0);
}

// A nearer rectangle a quarter of the width in front, on pictures wider
// than the range search's small copy, one of them a long panorama whose
// search is the widest the matcher's memory bound allows: its disparity is
// found at nearly all of its pixels, and its colours come over.
struct TWideCase {
  const char* Name;
  int Width, Height;
};
void PrintTo(const TWideCase& c, std::ostream* out) { *out << c.Name; }

class QuarterWidthTest : public testing::TestWithParam<TWideCase> {};

TEST_P(QuarterWidthTest, IsMatchedAndBroughtOver) {
  const int width = GetParam().Width, height = GetParam().Height;
  const int far = 4, near = width / 4;
  const int left = width * 7 / 16, right = width * 3 / 4, top = height / 5, bottom = height * 4 / 5;
  const auto inShape = [&](int x, int y) {
    return x >= left && x < right && y >= top && y < bottom;
  };
  const TColour background{170, 190, 150}, shape{120, 200, 220};
  const auto render = [&](int eye) {
    return Filled(width, height, [&](int x, int y, std::uint8_t* p) {
      const bool inside = inShape(x + eye * near, y);
      const TColour& c = inside ? shape : background;
      // Coarse texture as well as fine, so that the small copy has some.
      const int u = inside ? x + eye * near : x + eye * far;
      const unsigned seed = inside ? 7 : 3;
      const double t = 0.5 * (Texture(u, y, seed) + Texture(u / 6, y / 6, seed + 1));
      const double shade = 0.45 + 0.55 * t;
      Shaded(c, shade, p);
    });
  };
  const TImage leftView = render(0), rightView = render(1);
  const TImage anaglyph = RedCyanOf(leftView, rightView);
  TBandsCollected bands(width, height, height, -1, true);
  ASSERT_TRUE(
      colour::RecoverColourPair({width, height, anaglyph.Bgr.data()}, frames::kRedCyan, bands));
  int count = 0, close = 0;
  double error = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x, ++count) {
      const int found = bands.Depth[static_cast<std::size_t>(y) * width + x];
      if (std::abs(found - 16 * near) <= 16) ++close;
      error += std::abs(At(leftView, x, y, kGreen) - At(bands.Views.Left, x, y, kGreen));
    }
  }
  EXPECT_GT(close, count * 9 / 10);
  EXPECT_LT(error / count, 6.0);
}

INSTANTIATE_TEST_SUITE_P(Pictures, QuarterWidthTest,
                         testing::Values(TWideCase{"four_by_one", 640, 160},
                                         TWideCase{"panorama", 1600, 200}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Pictures far wider or taller than most: the matcher's search is bounded by
// its memory and by SGBM's 16-bit counts, and must still cover the picture's
// disparity, here found without help from the range search's small copy,
// which is too few rows high to match on. Too few rows to match
// once scaled is no match at all, and never a crash. Kept channels stay
// exact in all of them.
struct TLongCase {
  const char* Name;
  int Width, Height;
  bool Matched;
};
void PrintTo(const TLongCase& c, std::ostream* out) { *out << c.Name; }

class LongPictureTest : public testing::TestWithParam<TLongCase> {};

TEST_P(LongPictureTest, IsMatchedWithinItsBounds) {
  const auto [name, width, height, matched] = GetParam();
  constexpr int kDisparity = 20;
  // Left pixel x shows the right view's x - kDisparity.
  const TImage anaglyph = Filled(width, height, [&](int x, int y, std::uint8_t* p) {
    const auto grain = [&](int at) {
      unsigned h = static_cast<unsigned>(at) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
      h = (h ^ (h >> 13)) * 1274126177u;
      return static_cast<std::uint8_t>(40 + (h >> 16 & 0xFF) * 170 / 255);
    };
    p[kBlue] = p[kGreen] = grain(x + kDisparity);
    p[kRed] = grain(x);
  });
  TBandsCollected bands(width, height, std::min(height, 64), -1, true);
  ASSERT_TRUE(
      colour::RecoverColourPair({width, height, anaglyph.Bgr.data()}, frames::kRedCyan, bands));
  std::size_t close = 0;
  for (std::size_t i = 0; i < anaglyph.Bgr.size(); i += 3) {
    ASSERT_EQ(bands.Views.Left.Bgr[i + kRed], anaglyph.Bgr[i + kRed]) << "pixel " << i / 3;
    ASSERT_EQ(bands.Views.Right.Bgr[i + kGreen], anaglyph.Bgr[i + kGreen]) << "pixel " << i / 3;
    if (std::abs(bands.Depth[i / 3] - 16 * kDisparity) <= 16) ++close;
  }
  if (matched) {
    EXPECT_GT(close, bands.Depth.size() * 9 / 10);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LongPictureTest,
                         testing::Values(TLongCase{"fifty_by_one", 6000, 120, true},
                                         TLongCase{"thousand_by_one", 28000, 24, false},
                                         TLongCase{"one_by_thousand", 24, 28000, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The working copy: the picture itself when small, 0.7 megapixels up to a
// picture of four times that, then a quarter of the picture up to 1.4
// megapixels, never wider than 8192; always the picture's shape. Without
// halved chroma a picture of up to 1.25 megapixels keeps its size, and a
// bigger one gets at least that much.
struct TWorkingCase {
  int Width, Height;
  bool HalfChroma;
  double Pixels;  // the copy's, to within rounding
};
void PrintTo(const TWorkingCase& c, std::ostream* out) {
  *out << c.Width << "x" << c.Height << (c.HalfChroma ? " halved" : " full");
}

class WorkingSizeTest : public testing::TestWithParam<TWorkingCase> {};

TEST_P(WorkingSizeTest, GrowsWithBigPicturesWithinBounds) {
  const auto [width, height, halfChroma, pixels] = GetParam();
  const cv::Size size = colour::WorkingSize(width, height, halfChroma);
  EXPECT_NEAR(static_cast<double>(size.area()), pixels, 0.01 * pixels);
  EXPECT_LE(size.width, 8192);
  EXPECT_NEAR(static_cast<double>(size.width) / size.height, static_cast<double>(width) / height,
              0.01 * width / height);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WorkingSizeTest,
                         testing::Values(TWorkingCase{800, 600, true, 480'000},
                                         TWorkingCase{1024, 768, true, 700'000},
                                         TWorkingCase{1024, 768, false, 1024.0 * 768},
                                         TWorkingCase{1282, 1110, true, 700'000},
                                         TWorkingCase{1280, 960, false, 1280.0 * 960},
                                         TWorkingCase{1282, 1110, false, 1'250'000},
                                         TWorkingCase{2000, 1500, true, 750'000},
                                         TWorkingCase{2000, 1500, false, 1'250'000},
                                         TWorkingCase{6000, 4000, false, 1'400'000},
                                         TWorkingCase{12000, 12000, true, 1'400'000},
                                         TWorkingCase{40000, 400, true, 8192.0 * 82}));

// Nothing matched, nothing known: a grey anaglyph is one picture for both
// eyes, and a picture too small to match has no disparities.
class UnmatchedDepthTest : public testing::TestWithParam<TPictureCase> {};

TEST_P(UnmatchedDepthTest, IsUnknownEverywhere) {
  const TImage anaglyph = GetParam().Make();
  TBandsCollected bands(anaglyph.Width, anaglyph.Height, 4, -1, true);
  ASSERT_TRUE(colour::RecoverColourPair({anaglyph.Width, anaglyph.Height, anaglyph.Bgr.data()},
                                        frames::kRedCyan, bands));
  EXPECT_EQ(std::ranges::count(bands.Depth, 0), std::ssize(bands.Depth));
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, UnmatchedDepthTest,
    testing::Values(TPictureCase{"grey",
                                 [] {
                                   return Filled(50, 23, [](int x, int y, std::uint8_t* p) {
                                     p[0] = p[1] = p[2] = static_cast<std::uint8_t>(x * y);
                                   });
                                 }},
                    TPictureCase{"too_narrow_to_match", [] { return Filled(20, 30, Noise); }},
                    TPictureCase{"one_row", [] { return Filled(300, 1, Noise); }}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TRefusalCase {
  const char* Name;
  std::function<void()> Recover;
  bool TooLarge;  // std::length_error; std::invalid_argument otherwise
};

void PrintTo(const TRefusalCase& c, std::ostream* out) { *out << c.Name; }

void RecoverNoise(const frames::TAnaglyphScheme& scheme) {
  colour::RecoverColourPair(Filled(40, 10, Noise), scheme);
}

class RefusalTest : public testing::TestWithParam<TRefusalCase> {};

TEST_P(RefusalTest, ThrowsBeforeAnyRow) {
  if (GetParam().TooLarge) {
    EXPECT_THROW(GetParam().Recover(), std::length_error);
  } else {
    EXPECT_THROW(GetParam().Recover(), std::invalid_argument);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    testing::Values(
        TRefusalCase{
            "bytes_disagree_with_the_size",
            [] {
              colour::RecoverColourPair({4, 4, std::vector<std::uint8_t>(47)}, frames::kRedCyan);
            },
            false},
        TRefusalCase{"negative_width",
                     [] {
                       colour::RecoverColourPair({-1, 4, {}}, frames::kRedCyan);
                     },
                     false},
        // Larger than the limit: refused before the byte count is even looked at.
        TRefusalCase{"too_large",
                     [] {
                       colour::RecoverColourPair({1 << 15, 1 << 14, {}}, frames::kRedCyan);
                     },
                     true},
        TRefusalCase{
            "bands_of_no_rows",
            [] {
              const TImage anaglyph = Filled(40, 10, Noise);
              TBandsCollected bands(40, 10, 0);
              colour::RecoverColourPair({40, 10, anaglyph.Bgr.data()}, frames::kRedCyan, bands);
            },
            false},
        TRefusalCase{"channel_in_both_views",
                     [] {
                       RecoverNoise({{kRedBit | kGreenBit, TChannel::Red, nullptr},
                                     {kGreenBit | kBlueBit, TChannel::Green, nullptr}});
                     },
                     false},
        TRefusalCase{"channel_in_neither_view",
                     [] {
                       RecoverNoise({{kRedBit, TChannel::Red, nullptr},
                                     {kGreenBit, TChannel::Green, nullptr}});
                     },
                     false},
        TRefusalCase{"matched_on_a_channel_it_lost",
                     [] {
                       RecoverNoise({{kRedBit, TChannel::Red, nullptr},
                                     {kGreenBit | kBlueBit, TChannel::Red, nullptr}});
                     },
                     false},
        TRefusalCase{"match_outside_the_pixel",
                     [] {
                       RecoverNoise({{kRedBit, static_cast<TChannel>(7), nullptr},
                                     {kGreenBit | kBlueBit, TChannel::Green, nullptr}});
                     },
                     false}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

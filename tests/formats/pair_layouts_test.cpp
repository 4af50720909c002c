// Every pair layout in every pair type, read back by Pillow and held
// against the frames arranged and halved by the test's own filter; the JPS
// descriptor of each layout as exiftool reads it.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "formats/writers.h"
#include "support/pair_arrangement.h"
#include "support/temp_dir.h"
#include "write_fixtures.h"

namespace {

using formats::TOutputType;
using formats::TPairLayout;
using testing_support::TempDir;
using testing_support::TPlane;
using namespace write_fixtures;

// Channel k (0 blue, 1 green, 2 red) of a frame as the writers are handed it.
TPlane PlaneOf(const TFrame& frame, int k) {
  TPlane plane{frame.Width, frame.Height, {}};
  for (std::size_t i = 0; i < frame.Pixels.size(); i += 4)
    plane.Values.push_back(frame.Pixels[i + k]);
  return plane;
}

// Channel k of what Pillow decoded: grey (L) or red, green, blue.
TPlane DecodedPlane(const TDecoded& decoded, int k) {
  const int channels = decoded.Mode == "L" ? 1 : 3;
  const int at = channels == 1 ? 0 : 2 - k;
  TPlane plane{decoded.Width, decoded.Height, {}};
  for (std::size_t i = at; i < decoded.Pixels[0].size(); i += channels) {
    plane.Values.push_back(decoded.Pixels[0][i]);
  }
  return plane;
}

int MaxDifference(const TPlane& a, const TPlane& b) {
  int worst = 0;
  for (std::size_t i = 0; i < a.Values.size(); ++i) {
    worst = std::max(worst, std::abs(a.Values[i] - b.Values[i]));
  }
  return worst;
}

// Noise for the lossless types, so that every sample of a halved frame
// depends on all four taps of the filter; JPEG's frames stay smooth.
TFrame Noisy(int width, int height, int which) {
  TFrame frame = MakeFrame(width, height, which, true);
  for (std::size_t i = 0; i < frame.Pixels.size(); ++i) {
    if (i % 4 == 3) continue;
    std::uint32_t v = static_cast<std::uint32_t>(i * 2 + which) * 0x9E3779B1u;
    v = (v ^ (v >> 15)) * 0x85EBCA77u;
    frame.Pixels[i] = static_cast<std::uint8_t>(v ^ (v >> 13));
  }
  return frame;
}

// A grey frame carries its sample in blue, green and red alike.
TFrame Grey(TFrame frame) {
  for (std::size_t i = 0; i < frame.Pixels.size(); i += 4) {
    frame.Pixels[i + 1] = frame.Pixels[i + 2] = frame.Pixels[i];
  }
  return frame;
}

struct TLayoutCase {
  std::string Name;
  TPairLayout Layout;
  TOutputType Type;
  bool Colour;
  int Width;
  int Height;
};

void PrintTo(const TLayoutCase& c, std::ostream* os) { *os << c.Name; }

bool IsLossy(TOutputType type) { return type == TOutputType::Jpeg || type == TOutputType::Jps; }

// Each layout in each pair type at an odd size; colour for the lossless
// types, whose every sample is compared; and small sizes where halving
// meets the edges on both sides of a sample, or has one sample to halve.
std::vector<TLayoutCase> LayoutCases() {
  const std::pair<TOutputType, const char*> types[] = {{TOutputType::Bmp, "bmp"},
                                                       {TOutputType::Png, "png"},
                                                       {TOutputType::Tiff, "tiff"},
                                                       {TOutputType::Jpeg, "jpeg"},
                                                       {TOutputType::Jps, "jps"}};
  std::vector<TLayoutCase> cases;
  for (const formats::TPairLayoutName& layout : formats::kPairLayouts) {
    std::string name(layout.Name);
    std::replace(name.begin(), name.end(), '-', '_');
    for (const auto& [type, typeName] : types) {
      cases.push_back({name + "_" + typeName + "_grey_67x33", layout.Layout, type, false, 67, 33});
      if (!IsLossy(type)) {
        cases.push_back(
            {name + "_" + typeName + "_colour_67x33", layout.Layout, type, true, 67, 33});
      }
    }
    for (const auto& [w, h] : {std::pair{1, 1}, {2, 2}, {3, 5}, {6, 4}}) {
      cases.push_back({name + "_png_colour_" + std::to_string(w) + "x" + std::to_string(h),
                       layout.Layout, TOutputType::Png, true, w, h});
    }
  }
  return cases;
}

class PairLayoutTest : public testing::TestWithParam<TLayoutCase> {};

TEST_P(PairLayoutTest, PillowFindsBothFramesWhereTheLayoutPutsThem) {
  if (!HavePillow()) GTEST_SKIP() << "python3-pil is not installed";
  const TLayoutCase& c = GetParam();
  const auto frame = [&](int which) {
    if (IsLossy(c.Type)) return MakeFrame(c.Width, c.Height, which, c.Colour);
    const TFrame noisy = Noisy(c.Width, c.Height, which);
    return c.Colour ? noisy : Grey(noisy);
  };
  const TFrame left = frame(0);
  const TFrame right = frame(1);
  TempDir dir;
  const std::string path = dir.File("pair");
  {
    TOutputFile file(path);
    formats::TWriteOptions options;
    options.Colour = c.Colour;
    FeedPair(*formats::MakePairWriter(c.Type, c.Layout, file.Fd(), c.Width, c.Height, options),
             left, right);
  }
  const TDecoded decoded = ReadWithPillow(path);
  ASSERT_EQ(decoded.Pixels.size(), 1u);
  // JPS is cross-eyed: the right eye's frame comes first.
  const bool rightFirst = c.Type == TOutputType::Jps;
  // A grey frame holds its sample in all three channels, as a BMP pair keeps them.
  for (int k = 0; k < (decoded.Mode == "L" ? 1 : 3); ++k) {
    const TPlane expected = testing_support::Arranged(
        c.Layout, PlaneOf(rightFirst ? right : left, k), PlaneOf(rightFirst ? left : right, k));
    const TPlane got = DecodedPlane(decoded, k);
    ASSERT_EQ(got.Width, expected.Width);
    ASSERT_EQ(got.Height, expected.Height);
    ASSERT_EQ(got.Values.size(), expected.Values.size());
    if (IsLossy(c.Type)) {
      // Quality 95 on smooth frames; a frame out of place is off by 40 or more.
      EXPECT_LE(MaxDifference(got, expected), 8) << "channel " << k;
    } else {
      EXPECT_EQ(got.Values, expected.Values) << "channel " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PairLayoutTest, testing::ValuesIn(LayoutCases()),
                         [](const auto& info) { return info.param.Name; });

// A BMP pair not halved down takes rows in any order and writes the same file.
TEST(PairLayoutTest, BitmapOneAboveTheOtherTakesRowsFromTheBottomToo) {
  const TFrame left = MakeFrame(7, 5, 0, false);
  const TFrame right = MakeFrame(7, 5, 1, false);
  TempDir dir;
  std::vector<TBytes> files;
  for (const bool bottomUp : {false, true}) {
    const std::string path = dir.File(bottomUp ? "up.bmp" : "down.bmp");
    {
      TOutputFile file(path);
      auto pair =
          formats::MakePairWriter(TOutputType::Bmp, TPairLayout::TopAndBottom, file.Fd(), 7, 5, {});
      ASSERT_FALSE(pair->Left().NeedsTopDown());
      for (int i = 0; i < 5; ++i) {
        const int y = bottomUp ? 4 - i : i;
        pair->Left().PutRow(y, left.Row(y));
        pair->Right().PutRow(y, right.Row(y));
      }
      pair->Left().Finish();
      pair->Right().Finish();
    }
    files.push_back(ReadFile(path));
  }
  EXPECT_EQ(files[0], files[1]);
}

TEST(PairLayoutTest, HalvingDownWantsRowsTopRowFirst) {
  TempDir dir;
  TOutputFile file(dir.File("pair.bmp"));
  auto pair =
      formats::MakePairWriter(TOutputType::Bmp, TPairLayout::TopAndBottomHalf, file.Fd(), 7, 5, {});
  EXPECT_TRUE(pair->Left().NeedsTopDown());
  const TFrame frame = MakeFrame(7, 5, 0, false);
  EXPECT_THROW(pair->Left().PutRow(4, frame.Row(4)), std::logic_error);
}

TEST(PairLayoutTest, MpoTakesNoLayoutButTheDefault) {
  TempDir dir;
  for (const formats::TPairLayoutName& layout : formats::kPairLayouts) {
    TOutputFile file(dir.File("pair.mpo"));
    if (layout.Layout == TPairLayout::SideBySide) {
      EXPECT_NO_THROW(
          formats::MakePairWriter(TOutputType::Mpo, layout.Layout, file.Fd(), 3, 3, {}));
    } else {
      EXPECT_THROW(formats::MakePairWriter(TOutputType::Mpo, layout.Layout, file.Fd(), 3, 3, {}),
                   std::invalid_argument)
          << layout.Name;
    }
  }
}

struct TDescriptorCase {
  const char* Name;
  TPairLayout Layout;
  const char* JpsLayout;
  const char* JpsFlags;
};

class JpsDescriptorTest : public testing::TestWithParam<TDescriptorCase> {};

TEST_P(JpsDescriptorTest, ExiftoolReadsTheLayoutAndTheHalfFlags) {
  if (!HaveExiftool()) GTEST_SKIP() << "exiftool is not installed";
  const TDescriptorCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("pair.jps");
  {
    TOutputFile file(path);
    FeedPair(*formats::MakePairWriter(TOutputType::Jps, c.Layout, file.Fd(), 9, 7, {}),
             MakeFrame(9, 7, 0, false), MakeFrame(9, 7, 1, false));
  }
  const std::string tags = Output("exiftool -s -s -JPSType -JPSLayout -JPSFlags '" + path + "'");
  EXPECT_EQ(tags, std::string("JPSType: Stereo\nJPSLayout: ") + c.JpsLayout +
                      "\nJPSFlags: " + c.JpsFlags + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, JpsDescriptorTest,
    testing::Values(
        TDescriptorCase{"sbs", TPairLayout::SideBySide, "Side By Side", "(none)"},
        TDescriptorCase{"sbs_half", TPairLayout::SideBySideHalf, "Side By Side", "Half width"},
        TDescriptorCase{"tb", TPairLayout::TopAndBottom, "Over Under", "(none)"},
        TDescriptorCase{"tb_half", TPairLayout::TopAndBottomHalf, "Over Under", "Half height"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

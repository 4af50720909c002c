// --depth: the left view's disparity map as a 16-bit grey PNG, read back
// with libpng and held against the disparities a pair was rendered with, and
// written with the frames or not at all.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli_fixtures.h"
#include "support/format_encoders.h"

namespace {

using namespace cli_testing;
using testing_support::Samples;

// A textured background 2 pixels apart between the views and a nearer
// rectangle 12 apart: the left view's pixel x shows the right view's x - d.
constexpr int kWidth = 160, kHeight = 120, kFar = 2, kNear = 12;
bool InShape(int x, int y) { return x >= 60 && x < 110 && y >= 30 && y < 90; }

double Texture(int x, int y, unsigned seed) {
  unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u ^ seed;
  h = (h ^ (h >> 13)) * 1274126177u;
  return 0.5 * static_cast<double>(h >> 16 & 0xFF) / 255.0 +
         0.25 * (1.0 + std::sin(0.23 * x + 0.9 * std::sin(0.17 * y)));
}

// One eye's grey level at x: the surface it sees, textured in its own place.
std::uint16_t Seen(int eye, int x, int y) {
  const bool near = InShape(x + eye * kNear, y);
  const double t = near ? Texture(x + eye * kNear, y, 7) : Texture(x + eye * kFar, y, 3);
  return static_cast<std::uint16_t>((near ? 220 : 170) * (0.45 + 0.55 * t));
}

// Red from the left eye, green and blue from the right one.
Samples RedCyanPair() {
  Samples picture{kWidth, kHeight, 3, {}};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::uint16_t right = Seen(1, x, y);
      picture.Values.insert(picture.Values.end(), {Seen(0, x, y), right, right});
    }
  }
  return picture;
}

struct TGrey16 {
  int Width = 0, Height = 0, BitDepth = 0, ColourType = -1;
  std::vector<std::uint16_t> Values;
};

TGrey16 ReadPng16(const std::string& path) {
  TGrey16 out;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             std::fclose);
  if (!file) return out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return TGrey16{};
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  out.Width = static_cast<int>(png_get_image_width(png, info));
  out.Height = static_cast<int>(png_get_image_height(png, info));
  out.BitDepth = png_get_bit_depth(png, info);
  out.ColourType = png_get_color_type(png, info);
  if (out.BitDepth == 16 && out.ColourType == PNG_COLOR_TYPE_GRAY) {
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    for (int y = 0; y < out.Height; ++y) {
      png_read_row(png, row.data(), nullptr);
      for (int x = 0; x < out.Width; ++x)
        out.Values.push_back(static_cast<std::uint16_t>(row[2 * x] << 8 | row[2 * x + 1]));
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

struct TFormCase {
  const char* Name;
  std::vector<std::string> Args;   // before the input; the workspace's Out is appended
  std::vector<std::string> After;  // names below Out after the input
  std::string Depth;               // the map's name below Out
  std::set<std::string> Written;   // everything in Out afterwards
};

void PrintTo(const TFormCase& c, std::ostream* out) { *out << c.Name; }

const TFormCase kForms[] = {
    {"out_dir",
     {"--depth", "--out-dir", ""},
     {},
     "pair-depth.png",
     {"pair-left.bmp", "pair-right.bmp", "pair-depth.png"}},
    {"out_dir_flipped",
     {"--depth", "--flip", "--format", "png", "--out-dir", ""},
     {},
     "pair-depth.png",
     {"pair-left.png", "pair-right.png", "pair-depth.png"}},
    {"frames", {"--depth"}, {"l.png", "r.png"}, "l-depth.png", {"l.png", "r.png", "l-depth.png"}},
    {"pair", {"--depth", "--pair"}, {"p.jps"}, "p-depth.png", {"p.jps", "p-depth.png"}},
};

class DepthFormsTest : public testing::TestWithParam<TFormCase> {};

// In every form the map lies beside the outputs, is of the input's size and
// follows the rendered disparities; the left view's map whatever --flip says.
TEST_P(DepthFormsTest, WritesTheLeftViewsDisparityBesideTheOutputs) {
  const TFormCase& c = GetParam();
  Workspace w;
  const std::string input = Put(w.In + "/pair.png", testing_support::EncodePng(RedCyanPair(), {}));
  std::vector<std::string> args;
  for (const std::string& arg : c.Args) args.push_back(arg.empty() ? w.Out : arg);
  args.push_back(input);
  for (const std::string& name : c.After) args.push_back(w.Out + "/" + name);
  const auto result = w.Run(args);
  ASSERT_EQ(result.ExitStatus, kExitSuccess) << result.Err;
  EXPECT_EQ(FilesIn(w.Out), c.Written);

  const TGrey16 map = ReadPng16(w.Out + "/" + c.Depth);
  EXPECT_EQ(map.BitDepth, 16);
  EXPECT_EQ(map.ColourType, PNG_COLOR_TYPE_GRAY);
  ASSERT_EQ(map.Width, kWidth);
  ASSERT_EQ(map.Height, kHeight);
  ASSERT_EQ(map.Values.size(), std::size_t{kWidth} * kHeight);
  int visible = 0, given = 0, close = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool near = InShape(x, y);
      if (!near && InShape(x - kFar + kNear, y)) continue;  // occluded in the right view
      ++visible;
      const int found = map.Values[static_cast<std::size_t>(y) * kWidth + x];
      if (found == 0) continue;
      ++given;
      if (std::abs(found - 16 * (near ? kNear : kFar)) <= 16) ++close;
    }
  }
  EXPECT_GT(given, visible * 7 / 10);
  EXPECT_GT(close, given * 95 / 100);
}

INSTANTIATE_TEST_SUITE_P(Forms, DepthFormsTest, testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.Name); });

// The map is one of the input's outputs: when one of the others cannot be
// written, it does not appear either, nor do the frames.
TEST(DepthCliTest, AppearsOnlyWithTheFrames) {
  Workspace w;
  const std::string input = Put(w.In + "/pair.png", testing_support::EncodePng(RedCyanPair(), {}));
  std::filesystem::create_directory(w.Out + "/r.png");  // a folder where a frame should go
  const auto result = w.Run({"--depth", input, w.Out + "/l.png", w.Out + "/r.png"});
  EXPECT_EQ(result.ExitStatus, kExitSomeFailed);
  EXPECT_EQ(FilesIn(w.Out), (std::set<std::string>{"r.png"}));
}

// Named after the first output, the map has no name beside standard output.
TEST(DepthCliTest, RefusesStandardOutput) {
  Workspace w;
  const std::string input = Put(w.In + "/pair.png", testing_support::EncodePng(RedCyanPair(), {}));
  const auto result = w.Run({"--depth", "--pair", "--format", "jps", input, "-"});
  EXPECT_EQ(result.ExitStatus, kExitUsage);
  // The tool runs in the runner's default locale, German.
  EXPECT_EQ(LinesOf(result.Err)
                .count("stereo-split: --depth wird nach der ersten Ausgabe benannt, "
                       "und - (Standardausgabe) hat keinen Namen."),
            1u)
      << result.Err;
}

// The map's name is checked with the frames' before any work: one that is
// also a frame's name is refused, and nothing is written.
TEST(DepthCliTest, RefusesAMapNamedAsAFrame) {
  Workspace w;
  const std::string input = Put(w.In + "/pair.png", testing_support::EncodePng(RedCyanPair(), {}));
  const std::string frame = w.Out + "/l-depth.png";
  const auto result = w.Run({"--depth", input, w.Out + "/l.png", frame});
  EXPECT_EQ(result.ExitStatus, kExitUsage);
  EXPECT_EQ(LinesOf(result.Err)
                .count("stereo-split: " + input + ": Ausgabedatei " + frame + " wird schon von " +
                       input + " geschrieben."),
            1u)
      << result.Err;
  EXPECT_TRUE(FilesIn(w.Out).empty());
}

// With --no-clobber an input is done only when its map is there too.
TEST(DepthCliTest, NoClobberRedoesAnInputWhoseMapIsMissing) {
  Workspace w;
  const std::string input = Put(w.In + "/pair.png", testing_support::EncodePng(RedCyanPair(), {}));
  const std::vector<std::string> args{"--depth", "--no-clobber", "--out-dir", w.Out, input};
  ASSERT_EQ(w.Run(args).ExitStatus, kExitSuccess);
  std::filesystem::remove(w.Out + "/pair-depth.png");
  const auto result = w.Run(args);
  ASSERT_EQ(result.ExitStatus, kExitSuccess) << result.Err;
  EXPECT_EQ(FilesIn(w.Out),
            (std::set<std::string>{"pair-left.bmp", "pair-right.bmp", "pair-depth.png"}));
}

}  // namespace

// stereo-split on the formats people hold and the ones their viewers take:
// inputs judged by content whatever their names, every output type read
// back, and the colour pair through each of them.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli_fixtures.h"
#include "formats/picture_reader.h"
#include "graphics/bmp_reader.h"
#include "graphics/stream.h"
#include "support/bmp_builder.h"
#include "support/format_encoders.h"
#include "support/metafile_builder.h"
#include "support/pair_arrangement.h"

namespace {

using cli_testing::kExitSuccess;
using cli_testing::Put;
using cli_testing::Workspace;
using testing_support::Samples;

constexpr int kWidth = 67, kHeight = 33;

// Every pixel of a picture file as red, green, blue, top row first, read by
// the batch tool's own readers.
struct Rgb {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Values;
};

class TCollect final : public graphics::TRowSink {
 public:
  explicit TCollect(Rgb& out) : out_(out), row_(std::size_t{4} * out.Width) {}
  std::uint8_t* RowBuffer(int) override { return row_.data(); }
  void RowDone(int y) override {
    for (int x = 0; x < out_.Width; ++x) {
      for (int c = 0; c < 3; ++c) {
        out_.Values[(std::size_t(y) * out_.Width + x) * 3 + c] = row_[4 * std::size_t(x) + 2 - c];
      }
    }
  }

 private:
  Rgb& out_;
  std::vector<std::uint8_t> row_;
};

// BMP files through the window's reader, everything else through the
// batch tool's; an MPO file shows its first picture.
Rgb ReadBack(const std::string& path) {
  graphics::TFileStream stream(path);
  const bool bmp = path.ends_with(".bmp");
  const auto source = bmp ? graphics::OpenBitmapRows(stream) : formats::OpenPictureByContent(path);
  Rgb out{source->Picture().Width, source->Picture().Height, {}};
  out.Values.resize(std::size_t{3} * out.Width * out.Height);
  TCollect collect(out);
  source->ReadRows(collect, graphics::TRowOrder::TopDown);
  return out;
}

// Channel c of every pixel, or of the columns from `fromX` on.
std::vector<std::uint8_t> Channel(const Rgb& picture, int c, int fromX = 0, int width = -1) {
  if (width < 0) width = picture.Width;
  std::vector<std::uint8_t> out;
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = fromX; x < fromX + width; ++x) {
      out.push_back(picture.Values[(std::size_t(y) * picture.Width + x) * 3 + c]);
    }
  }
  return out;
}

std::vector<std::uint8_t> Channel(const Samples& samples, int c) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < samples.Height; ++y) {
    for (int x = 0; x < samples.Width; ++x)
      out.push_back(static_cast<std::uint8_t>(samples.At(x, y, c)));
  }
  return out;
}

const Samples kPicture = testing_support::Pattern(kWidth, kHeight, 3);

struct InputCase {
  const char* Name;
  std::vector<std::uint8_t> File;
  Samples Decoded;  // what the format's own library decodes
};

std::vector<InputCase> InputCases() {
  const auto jpeg = testing_support::EncodeJpeg(kPicture);
  Samples rgba = testing_support::Pattern(kWidth, kHeight, 4);
  Samples rgbOfRgba = kPicture;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    for (int c = 0; c < 3; ++c) rgbOfRgba.Values[3 * i + c] = rgba.Values[4 * i + c];
  }
  return {
      {"Jpeg", jpeg, testing_support::DecodeJpegReference(jpeg)},
      {"Png", testing_support::EncodePng(kPicture, {}), kPicture},
      {"Tiff", testing_support::EncodeTiff(kPicture, {.Compression = 5}), kPicture},
      {"WebpLossless", testing_support::EncodeWebp(rgba, true), rgbOfRgba},
  };
}

TEST(FormatsCliTest, InputsAreJudgedByContentWhateverTheirNames) {
  for (const InputCase& c : InputCases()) {
    Workspace w;
    const std::string input = Put(w.In + "/photo.dat", c.File);
    const auto result = w.Run({input, w.Out + "/l.bmp", w.Out + "/r.bmp"});
    ASSERT_EQ(result.ExitStatus, kExitSuccess) << c.Name << ": " << result.Err;
    const Rgb left = ReadBack(w.Out + "/l.bmp");
    const Rgb right = ReadBack(w.Out + "/r.bmp");
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_EQ(Channel(left, ch), Channel(c.Decoded, 0)) << c.Name;
      EXPECT_EQ(Channel(right, ch), Channel(c.Decoded, 2)) << c.Name;
    }
  }
}

// An icon loads as the window loads it, with empty frames: an empty BMP
// file for each, and for a BMP pair; a type that cannot hold nothing says so.
TEST(FormatsCliTest, AnEmptyPictureGivesEmptyBmpFilesAndRefusesOtherTypes) {
  Workspace w;
  const std::string icon = Put(w.In + "/icon.ico", testing_support::BuildIcon(1, {16}));

  const auto frames = w.Run({icon, w.Out + "/l.bmp", w.Out + "/r.bmp"});
  const auto pair = w.Run({"--pair", icon, w.Out + "/p.bmp"});
  const auto png = w.Run({"--pair", icon, w.Out + "/p.png"}, {.Locale = {"LC_ALL=C"}});

  EXPECT_EQ(frames.ExitStatus, kExitSuccess) << frames.Err;
  EXPECT_EQ(pair.ExitStatus, kExitSuccess) << pair.Err;
  for (const char* name : {"/l.bmp", "/r.bmp", "/p.bmp"}) {
    EXPECT_EQ(testing_support::ReadFile(w.Out + name).size(), 0u) << name;
  }
  EXPECT_EQ(png.ExitStatus, cli_testing::kExitSomeFailed);
  EXPECT_EQ(png.Err, "stereo-split: " + icon + ": An empty picture can only be saved as BMP.\n");
}

// A pair type names a pair in every form: INPUT OUTPUT.jps needs no --pair,
// as --format jps with --out-dir does not.
TEST(FormatsCliTest, APairTypeOutputIsAPairWithOrWithoutPairOption) {
  Workspace w;
  const std::string input = Put(w.In + "/in.bmp", cli_testing::kAnaglyph);
  for (const char* type : {"jps", "mpo"}) {
    const std::string implied = w.Out + "/implied." + type, asked = w.Out + "/asked." + type;
    const auto without = w.Run({input, implied});
    const auto with = w.Run({"--pair", input, asked});
    ASSERT_EQ(without.ExitStatus, kExitSuccess) << without.Err;
    ASSERT_EQ(with.ExitStatus, kExitSuccess) << with.Err;
    EXPECT_EQ(testing_support::ReadFile(implied), testing_support::ReadFile(asked)) << type;
  }
}

// Each output type, grey and in colour: the size, and for the lossless
// types the pixels. In colour the kept channels are exact: the left view's
// red, the right view's green and blue.
struct OutputCase {
  const char* Name;
  std::vector<std::string> Outputs;  // with --pair, one file
  bool Lossless;
  int LeftX;  // where the left view starts in the file (a pair's half)
  bool Mpo = false;
  std::vector<std::string> Options = {};
};

const OutputCase kOutputCases[] = {
    {"Bmp", {"l.bmp", "r.bmp"}, true, 0},
    {"Png", {"l.png", "r.png"}, true, 0},
    {"Tiff", {"l.tif", "r.TIFF"}, true, 0},
    {"Jpeg", {"l.jpg", "r.jpeg"}, false, 0},
    {"PairBmp", {"p.bmp"}, true, 0},
    {"PairPng", {"p.png"}, true, 0},
    {"Jps", {"p.jps"}, false, kWidth},  // cross-eyed: the right view on the left
    {"Mpo", {"p.mpo"}, false, 0, true},
    {"Webp", {"l.webp", "r.WebP"}, false, 0},
    {"WebpLossless", {"l.webp", "r.webp"}, true, 0, false, {"--lossless"}},
    {"PairWebp", {"p.webp"}, false, 0},
    {"PairWebpLossless", {"p.webp"}, true, 0, false, {"--lossless"}},
};

class OutputTest : public testing::TestWithParam<std::tuple<OutputCase, bool>> {};

TEST_P(OutputTest, EveryTypeHoldsTheFrames) {
  const auto& [c, colour] = GetParam();
  Workspace w;
  const std::string input = Put(w.In + "/a.png", testing_support::EncodePng(kPicture, {}));
  std::vector<std::string> args = c.Options;
  if (colour) args.push_back("--colour");
  if (c.Outputs.size() == 1) args.push_back("--pair");
  args.push_back(input);
  for (const std::string& name : c.Outputs) args.push_back(w.Out + "/" + name);
  const auto result = w.Run(args);
  ASSERT_EQ(result.ExitStatus, kExitSuccess) << result.Err;

  const Rgb first = ReadBack(w.Out + "/" + c.Outputs.front());
  const bool pair = c.Outputs.size() == 1;
  EXPECT_EQ(first.Width, pair && !c.Mpo ? 2 * kWidth : kWidth);
  EXPECT_EQ(first.Height, kHeight);
  if (!c.Lossless) return;
  const Rgb second = pair ? first : ReadBack(w.Out + "/" + c.Outputs.back());
  const int rightX = pair ? kWidth - c.LeftX : 0;
  const auto left = [&](int ch) { return Channel(first, ch, c.LeftX, kWidth); };
  const auto right = [&](int ch) { return Channel(second, ch, rightX, kWidth); };
  if (colour) {
    EXPECT_EQ(left(0), Channel(kPicture, 0));
    EXPECT_EQ(right(1), Channel(kPicture, 1));
    EXPECT_EQ(right(2), Channel(kPicture, 2));
  } else {
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_EQ(left(ch), Channel(kPicture, 0));
      EXPECT_EQ(right(ch), Channel(kPicture, 2));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Types, OutputTest,
                         testing::Combine(testing::ValuesIn(kOutputCases), testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).Name) +
                                  (std::get<1>(info.param) ? "Colour" : "Grey");
                         });

// The colour module hands the views over in bands of a few MiB; a picture
// of several bands, flipped, keeps every row of its kept channels in place.
TEST(FormatsCliTest, ColourViewsOfSeveralBandsKeepTheirRows) {
  const Samples picture = testing_support::Pattern(2000, 800, 3);
  Workspace w;
  const std::string input = Put(w.In + "/a.png", testing_support::EncodePng(picture, {}));
  const auto result = w.Run({"--colour", "--flip", input, w.Out + "/l.png", w.Out + "/r.png"});
  ASSERT_EQ(result.ExitStatus, kExitSuccess) << result.Err;
  const Rgb left = ReadBack(w.Out + "/l.png"), right = ReadBack(w.Out + "/r.png");
  EXPECT_TRUE(Channel(right, 0) == Channel(picture, 0));
  EXPECT_TRUE(Channel(left, 1) == Channel(picture, 1));
  EXPECT_TRUE(Channel(left, 2) == Channel(picture, 2));
}

// The bitstream chunk of a simple-format WebP file: "VP8 " lossy, "VP8L" lossless.
std::string WebpBitstreamOf(const std::string& path) {
  const std::vector<std::uint8_t> file = testing_support::ReadFile(path);
  return file.size() < 16 ? std::string() : std::string(file.begin() + 12, file.begin() + 16);
}

// --format webp names a batch's outputs; --quality and --lossless reach them.
TEST(FormatsCliTest, WebpOutputsTakeQualityAndLosslessInABatch) {
  const Samples noise = testing_support::Pattern(128, 96, 3);
  Workspace w;
  const std::string input = Put(w.In + "/a.png", testing_support::EncodePng(noise, {}));
  std::map<std::string, std::size_t> sizes;
  for (const std::vector<std::string>& asked :
       {std::vector<std::string>{}, {"--quality", "20"}, {"--lossless"}}) {
    const std::string dir = w.Root.File("out" + std::to_string(sizes.size()));
    std::filesystem::create_directory(dir);
    std::vector<std::string> args = asked;
    args.insert(args.end(), {"--format", "webp", "--out-dir", dir, input});
    const auto result = w.Run(args);
    ASSERT_EQ(result.ExitStatus, kExitSuccess) << result.Err;
    EXPECT_EQ(cli_testing::FilesIn(dir), (std::set<std::string>{"a-left.webp", "a-right.webp"}));
    const std::string left = dir + "/a-left.webp";
    EXPECT_EQ(WebpBitstreamOf(left),
              asked == std::vector<std::string>{"--lossless"} ? "VP8L" : "VP8 ");
    const Rgb picture = ReadBack(left);
    EXPECT_EQ(picture.Width, 128);
    EXPECT_EQ(picture.Height, 96);
    sizes[asked.empty() ? "default" : asked[0]] = testing_support::ReadFile(left).size();
  }
  EXPECT_LT(sizes["--quality"], sizes["default"]);
  EXPECT_NE(sizes["--lossless"], sizes["default"]);
}

// A pair of frames wider than half of WebP's 16383 is refused in the
// user's language and leaves no file; its frames alone still fit.
TEST(FormatsCliTest, AWebpPairPastTheWidthLimitIsRefused) {
  Workspace w;
  const std::string input =
      Put(w.In + "/wide.png", testing_support::EncodePng(testing_support::Pattern(8192, 2, 3), {}));
  const auto german = w.Run({"--pair", input, w.Out + "/p.webp"});
  const auto english = w.Run({"--pair", input, w.Out + "/p.webp"}, {.Locale = {"LC_ALL=C"}});
  EXPECT_EQ(german.ExitStatus, cli_testing::kExitSomeFailed);
  EXPECT_EQ(german.Err,
            cli_testing::ErrorLine(
                input, "Das Bild ist für WebP zu groß (höchstens 16383 x 16383 Pixel).\n"));
  EXPECT_EQ(english.Err,
            cli_testing::ErrorLine(
                input, "The picture is too large for WebP (at most 16383 x 16383 pixels).\n"));
  EXPECT_EQ(cli_testing::FilesIn(w.Out), std::set<std::string>{});

  const auto frames = w.Run({input, w.Out + "/l.webp", w.Out + "/r.webp"});
  ASSERT_EQ(frames.ExitStatus, kExitSuccess) << frames.Err;
  EXPECT_EQ(ReadBack(w.Out + "/l.webp").Width, 8192);
}

// Every layout, flipped or not, from a top-down PNG input and a bottom-up
// BMP one (whose rows a halved-down pair must still take top row first),
// into a lossless pair type: the grey frames halved and arranged by the
// test's own filter.
struct LayoutCase {
  const char* Name;
  const char* Layout;
  formats::TPairLayout Expected;
};

constexpr LayoutCase kLayoutCases[] = {
    {"Sbs", "sbs", formats::TPairLayout::SideBySide},
    {"SbsHalf", "sbs-half", formats::TPairLayout::SideBySideHalf},
    {"Tb", "tb", formats::TPairLayout::TopAndBottom},
    {"TbHalf", "tb-half", formats::TPairLayout::TopAndBottomHalf},
};

testing_support::TPlane PlaneOf(const Samples& samples, int c) {
  testing_support::TPlane plane{samples.Width, samples.Height, {}};
  for (const std::uint8_t value : Channel(samples, c)) plane.Values.push_back(value);
  return plane;
}

std::vector<std::uint8_t> BottomUpBmp(const Samples& picture) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = 0; x < picture.Width; ++x) {
      pixels.push_back(std::uint32_t{picture.At(x, y, 0)} << 16 |
                       std::uint32_t{picture.At(x, y, 1)} << 8 | picture.At(x, y, 2));
    }
  }
  testing_support::BmpLayout layout;
  layout.Width = picture.Width;
  layout.Height = picture.Height;
  layout.PixelData = testing_support::PixelRows(24, picture.Width, picture.Height, pixels);
  return testing_support::BuildBmp(layout);
}

class LayoutTest
    : public testing::TestWithParam<std::tuple<LayoutCase, bool, const char*, const char*>> {};

TEST_P(LayoutTest, PutsTheFramesWhereTheLayoutSays) {
  const auto& [c, flip, inputType, outputType] = GetParam();
  Workspace w;
  const std::string input = std::string(inputType) == "bmp"
                                ? Put(w.In + "/a.bmp", BottomUpBmp(kPicture))
                                : Put(w.In + "/a.png", testing_support::EncodePng(kPicture, {}));
  const std::string output = w.Out + "/p." + outputType;
  std::vector<std::string> args = {"--pair", "--layout", c.Layout, input, output};
  if (flip) args.insert(args.begin(), "--flip");
  const auto result = w.Run(args);
  ASSERT_EQ(result.ExitStatus, kExitSuccess) << result.Err;

  // The grey frames: the left one from red, the right one from blue.
  const testing_support::TPlane left = PlaneOf(kPicture, 0), right = PlaneOf(kPicture, 2);
  const testing_support::TPlane expected =
      testing_support::Arranged(c.Expected, flip ? right : left, flip ? left : right);
  const Rgb pair = ReadBack(output);
  ASSERT_EQ(pair.Width, expected.Width);
  ASSERT_EQ(pair.Height, expected.Height);
  const std::vector<std::uint8_t> values(expected.Values.begin(), expected.Values.end());
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(Channel(pair, ch), values) << "channel " << ch;
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest,
                         testing::Combine(testing::ValuesIn(kLayoutCases), testing::Bool(),
                                          testing::Values("png", "bmp"),
                                          testing::Values("png", "bmp")),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).Name) +
                                  (std::get<1>(info.param) ? "Flipped" : "") + "From" +
                                  std::get<2>(info.param) + "To" + std::get<3>(info.param);
                         });

// A batch takes --layout for a pair type given by --format, and the JPS
// it writes is laid out as asked.
TEST(FormatsCliTest, BatchPairsTakeTheLayout) {
  Workspace w;
  const std::string input = Put(w.In + "/a.png", testing_support::EncodePng(kPicture, {}));
  const auto result = w.Run({"--layout", "tb-half", "--format", "jps", "--out-dir", w.Out, input});
  ASSERT_EQ(result.ExitStatus, kExitSuccess) << result.Err;
  const Rgb pair = ReadBack(w.Out + "/a.jps");
  EXPECT_EQ(pair.Width, kWidth);
  EXPECT_EQ(pair.Height, 2 * ((kHeight + 1) / 2));
}

}  // namespace

// --anaglyph: a stereo pair made into an anaglyph of each scheme splits
// back into its views' own channels, grey or in colour, and auto tells the
// schemes apart from the pictures alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cli_fixtures.h"
#include "formats/picture_reader.h"
#include "support/format_encoders.h"

namespace {

using cli_testing::kExitSuccess;
using cli_testing::kExitUsage;
using cli_testing::Put;
using cli_testing::RunOptions;
using cli_testing::Workspace;
using testing_support::Samples;

// Every picture is computed from Scene, so each test knows the channel values it must get back.
// AnaglyphOf mixes the left and right views into one picture, the tool runs on it as a PNG file or
// as standard input, and ReadChannel and ChannelOf bring the written frame and the source channel
// into the same form for comparison. Tables of cases drive most tests, and some tests pick entries
// of kSchemes by index, so its order matters.
constexpr int kWidth = 192, kHeight = 128;
// One more than the 5 columns of a block, so x and x + 6 always fall in different blocks and the
// two views differ in more than a few edge columns.
constexpr int kDisparity = 6;
enum { kRed, kGreen, kBlue };  // the order of Samples' values

// A scene of blocks of varied brightness, each channel its own tint of it,
// so that the channels of one view line up as a photograph's do.
int Scene(int x, int y, int c) {
  // Pixels with the same x / 5 and y / 7 share a block number. It is unsigned so that the
  // multiplication on the next line wraps instead of overflowing a signed integer.
  const std::uint32_t block = static_cast<std::uint32_t>((x / 5) * 7919 + (y / 7) * 104729);
  const int brightness = static_cast<int>((block * 2654435761u) >> 24);
  // Indexed by kRed, kGreen and kBlue, so both arrays must keep that order.
  static constexpr int kGain[] = {5, 4, 3}, kOffset[] = {20, 40, 30};
  // Brightness runs from 0 to 255, so the largest values are 20 + 212 = 232 for red, 40 + 170 =
  // 210 for green and 30 + 127 = 157 for blue. All fit in 8 bits, which ChannelOf relies on when
  // it narrows them.
  return kOffset[c] + brightness * kGain[c] / 6;
}

// The right eye sees the scene kDisparity columns further on.
int View(bool left, int x, int y, int c) { return Scene(left ? x : x + kDisparity, y, c); }

// The right eye's view has no list of its own: it keeps whichever of the three channels Left does
// not name.
struct TSchemeCase {
  const char* Name;
  std::vector<int> Left;  // the channels the left eye's view keeps
  // The one channel each grey frame is made from. Where a view keeps two channels, the table
  // expects blue for green with blue and for red with blue, and red for red with green.
  int LeftGrey, RightGrey;
  // A scheme and its mirror image share this value: a cyan-red picture is expected to be taken for
  // red-cyan, which exchanges the two frames.
  const char* Detected;  // what auto takes the picture for
};

// Each Detected must also be the Name of an entry, because the auto test looks it up here. Other
// tests use entries 0 and 2 by index.
const TSchemeCase kSchemes[] = {
    {"red-cyan", {kRed}, kRed, kBlue, "red-cyan"},
    {"cyan-red", {kGreen, kBlue}, kBlue, kRed, "red-cyan"},
    {"green-magenta", {kGreen}, kGreen, kBlue, "green-magenta"},
    {"magenta-green", {kRed, kBlue}, kBlue, kGreen, "green-magenta"},
    {"amber-blue", {kRed, kGreen}, kRed, kBlue, "amber-blue"},
    {"blue-amber", {kBlue}, kBlue, kRed, "amber-blue"},
};

// GoogleTest finds this by the argument's type and prints the name in place of the raw bytes of
// the case.
void PrintTo(const TSchemeCase& c, std::ostream* out) { *out << c.Name; }

bool LeftKeeps(const TSchemeCase& c, int channel) {
  return std::ranges::find(c.Left, channel) != c.Left.end();
}

// For red-cyan, the pixel at x takes its red from column x of the scene and its green and blue
// from column x + 6.
Samples AnaglyphOf(const TSchemeCase& c) {
  // Values are appended row by row, and within a pixel as red, green, blue, so the loops must stay
  // in this nesting.
  Samples picture{kWidth, kHeight, 3, {}};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int ch = 0; ch < 3; ++ch)
        picture.Values.push_back(static_cast<std::uint16_t>(View(LeftKeeps(c, ch), x, y, ch)));
  return picture;
}

// Channel c of a written PNG file, top row first, and its size.
struct TChannel {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Values;
  // Compares the size as well as the values, so a frame with the right bytes but another width or
  // height is unequal.
  bool operator==(const TChannel&) const = default;
};

// Receives a picture row by row and keeps one byte of each pixel. It holds only a reference to the
// result, so that object must outlive it.
class TCollect final : public graphics::TRowSink {
 public:
  // Channels are numbered from red here but rows begin with blue, hence 2 - channel: red, 0, is
  // read from byte 2 and blue, 2, from byte 0.
  TCollect(int width, int channel, TChannel& out)
      : channel_(2 - channel), out_(out), row_(std::size_t{4} * width) {}
  // The same memory serves every row, which works as long as RowDone has copied a row before the
  // next one is written.
  std::uint8_t* RowBuffer(int) override { return row_.data(); }
  // The row number is ignored and values are appended as rows arrive, so the order is the one
  // requested from ReadRows. The fourth byte of each pixel is skipped.
  void RowDone(int) override {
    for (std::size_t x = 0; x < row_.size() / 4; ++x) out_.Values.push_back(row_[4 * x + channel_]);
  }

 private:
  int channel_;  // rows are blue, green, red
  TChannel& out_;
  std::vector<std::uint8_t> row_;
};

TChannel ReadChannel(const std::string& path, int channel) {
  const auto source = formats::OpenPictureByContent(path);
  TChannel out{source->Picture().Width, source->Picture().Height, {}};
  TCollect collect(out.Width, channel, out);
  // Top row first matches the order in which ChannelOf walks its picture; any other order would
  // make equal pictures compare unequal.
  source->ReadRows(collect, graphics::TRowOrder::TopDown);
  return out;
}

TChannel ChannelOf(const Samples& picture, int channel) {
  TChannel out{picture.Width, picture.Height, {}};
  for (int y = 0; y < picture.Height; ++y)
    for (int x = 0; x < picture.Width; ++x)
      out.Values.push_back(static_cast<std::uint8_t>(picture.At(x, y, channel)));
  return out;
}

class SchemeTest : public testing::TestWithParam<TSchemeCase> {};

// GoogleTest allows only letters, digits and underscores in these names, so red-cyan becomes
// red_cyan.
std::string TestName(const testing::TestParamInfo<TSchemeCase>& info) {
  std::string name = info.param.Name;
  std::ranges::replace(name, '-', '_');
  return name;
}

TEST_P(SchemeTest, GreyFramesAreTheViewsOwnChannels) {
  const TSchemeCase& c = GetParam();
  const Samples anaglyph = AnaglyphOf(c);
  Workspace w;
  const std::string input = Put(w.In + "/a.png", testing_support::EncodePng(anaglyph, {}));
  const auto result = w.Run({"--anaglyph", c.Name, input, w.Out + "/l.png", w.Out + "/r.png"});
  ASSERT_EQ(result.ExitStatus, kExitSuccess) << result.Err;
  // A grey frame holds one value in all three channels, so each of them is compared with the same
  // source channel.
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_EQ(ReadChannel(w.Out + "/l.png", ch), ChannelOf(anaglyph, c.LeftGrey)) << ch;
    EXPECT_EQ(ReadChannel(w.Out + "/r.png", ch), ChannelOf(anaglyph, c.RightGrey)) << ch;
  }
}

TEST_P(SchemeTest, ColourPairKeepsEachViewsChannels) {
  const TSchemeCase& c = GetParam();
  const Samples anaglyph = AnaglyphOf(c);
  Workspace w;
  const std::string input = Put(w.In + "/a.png", testing_support::EncodePng(anaglyph, {}));
  const auto result =
      w.Run({"--colour", "--anaglyph", c.Name, input, w.Out + "/l.png", w.Out + "/r.png"});
  ASSERT_EQ(result.ExitStatus, kExitSuccess) << result.Err;
  for (int ch = 0; ch < 3; ++ch) {
    // Each channel is looked up only in the frame whose view kept it. What the other frame holds
    // in that channel is not compared.
    const std::string kept = LeftKeeps(c, ch) ? "/l.png" : "/r.png";
    EXPECT_EQ(ReadChannel(w.Out + kept, ch), ChannelOf(anaglyph, ch)) << ch;
  }
}

TEST_P(SchemeTest, AutoFindsTheSchemeAndNamesItWithVerbose) {
  const TSchemeCase& c = GetParam();
  // Dereferenced without a check, which holds because each Detected in the table names one of its
  // entries.
  const TSchemeCase& found = *std::ranges::find_if(
      kSchemes, [&](const TSchemeCase& s) { return std::string(s.Name) == c.Detected; });
  const Samples anaglyph = AnaglyphOf(c);
  Workspace w;
  const std::string input = Put(w.In + "/a.png", testing_support::EncodePng(anaglyph, {}));
  const auto result =
      w.Run({"-v", "--anaglyph", "auto", input, w.Out + "/l.png", w.Out + "/r.png"});
  ASSERT_EQ(result.ExitStatus, kExitSuccess) << result.Err;
  // The whole of standard error is compared, so the order counts too: the scheme found, then the
  // left file, then the right file.
  EXPECT_EQ(result.Err, "stereo-split: " + input + ": " + c.Detected +
                            "-Anaglyphe erkannt\n"
                            "stereo-split: " +
                            w.Out +
                            "/l.png geschrieben\n"
                            "stereo-split: " +
                            w.Out + "/r.png geschrieben\n");
  // The expected channels are those of the scheme found, not of the one the picture was made with.
  // For cyan-red the left frame must equal the red channel, which holds the right eye's view. One
  // channel is enough, as the frames are grey.
  EXPECT_EQ(ReadChannel(w.Out + "/l.png", 0), ChannelOf(anaglyph, found.LeftGrey));
  EXPECT_EQ(ReadChannel(w.Out + "/r.png", 0), ChannelOf(anaglyph, found.RightGrey));
}

INSTANTIATE_TEST_SUITE_P(Schemes, SchemeTest, testing::ValuesIn(kSchemes), TestName);

// Standard input is read twice, once for its scheme: from its spool.
TEST(SchemeAutoTest, StandardInputIsReadForItsSchemeAndThenSplit) {
  // Green-magenta, because red-cyan is also what a picture without a recognised scheme is taken
  // for and would not prove that detection worked.
  const Samples anaglyph = AnaglyphOf(kSchemes[2]);
  Workspace w;
  const std::string input = Put(w.In + "/a.png", testing_support::EncodePng(anaglyph, {}));
  RunOptions options;
  options.Locale = {"LC_ALL=C"};
  options.Stdin = input;
  const auto result =
      w.Run({"-v", "--anaglyph", "auto", "-", w.Out + "/l.png", w.Out + "/r.png"}, options);
  ASSERT_EQ(result.ExitStatus, kExitSuccess) << result.Err;
  // Only the first line is compared. The dash stands where the path of a named input would be.
  EXPECT_EQ(result.Err.substr(0, result.Err.find('\n')),
            "stereo-split: -: green-magenta anaglyph found");
  EXPECT_EQ(ReadChannel(w.Out + "/l.png", 1), ChannelOf(anaglyph, kGreen));
  EXPECT_EQ(ReadChannel(w.Out + "/r.png", 1), ChannelOf(anaglyph, kBlue));
}

// A grey picture shows no displaced channel: it is split as red-cyan, and
// -v says so in each language.
struct TNoSchemeCase {
  const char* Name;
  const char* Locale;
  const char* Line;  // after "stereo-split: INPUT: "
};

const TNoSchemeCase kNoSchemeCases[] = {
    {"English", "LC_ALL=C", "no anaglyph scheme found, taken as red-cyan"},
    {"German", "LC_ALL=de_DE.UTF-8", "kein Anaglyphenschema erkannt, als red-cyan genommen"},
};

void PrintTo(const TNoSchemeCase& c, std::ostream* out) { *out << c.Name; }

class NoSchemeTest : public testing::TestWithParam<TNoSchemeCase> {};

TEST_P(NoSchemeTest, GreyPictureIsTakenAsRedCyan) {
  Samples grey{kWidth, kHeight, 3, {}};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int ch = 0; ch < 3; ++ch)
        grey.Values.push_back(static_cast<std::uint16_t>(Scene(x, y, kRed) - 20));
  // Taking off red's offset of 20 leaves values from 0 to 212. All three channels get the same
  // one, so no channel is displaced against another.
  Workspace w;
  const std::string input = Put(w.In + "/g.png", testing_support::EncodePng(grey, {}));
  RunOptions options;
  options.Locale = {GetParam().Locale};
  const auto result =
      w.Run({"-v", "--anaglyph", "auto", input, w.Out + "/l.png", w.Out + "/r.png"}, options);
  ASSERT_EQ(result.ExitStatus, kExitSuccess) << result.Err;
  EXPECT_EQ(result.Err.substr(0, result.Err.find('\n')),
            "stereo-split: " + input + ": " + GetParam().Line);
}

INSTANTIATE_TEST_SUITE_P(Languages, NoSchemeTest, testing::ValuesIn(kNoSchemeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TBadNameCase {
  const char* Name;
  std::vector<std::string> Args;
  const char* Line;
};

// The message repeats the rejected value as typed, and an empty one as two quotes. The WrongCase
// entry pins that scheme names are matched with their case.
const TBadNameCase kBadNames[] = {
    {"Unknown",
     {"--anaglyph", "red-green"},
     "stereo-split: --anaglyph nimmt eines von red-cyan, cyan-red, green-magenta, "
     "magenta-green, amber-blue, blue-amber, auto, nicht red-green.\n"},
    {"WrongCase",
     {"--anaglyph", "Red-Cyan"},
     "stereo-split: --anaglyph nimmt eines von red-cyan, cyan-red, green-magenta, "
     "magenta-green, amber-blue, blue-amber, auto, nicht Red-Cyan.\n"},
    {"Empty",
     {"--anaglyph", ""},
     "stereo-split: --anaglyph nimmt eines von red-cyan, cyan-red, green-magenta, "
     "magenta-green, amber-blue, blue-amber, auto, nicht ''.\n"},
};

void PrintTo(const TBadNameCase& c, std::ostream* out) { *out << c.Name; }

class BadSchemeTest : public testing::TestWithParam<TBadNameCase> {};

TEST_P(BadSchemeTest, IsRefusedBeforeAnyWork) {
  const TBadNameCase& c = GetParam();
  Workspace w;
  // The input is a valid anaglyph and the output folder exists, so the scheme name is the only
  // reason left for a refusal.
  const std::string input =
      Put(w.In + "/a.png", testing_support::EncodePng(AnaglyphOf(kSchemes[0]), {}));
  std::vector<std::string> args = c.Args;
  args.insert(args.end(), {input, w.Out + "/l.png", w.Out + "/r.png"});
  const auto result = w.Run(args);
  EXPECT_EQ(result.ExitStatus, kExitUsage);
  EXPECT_EQ(result.Err, c.Line);
  // The usage error must come before any output is created.
  EXPECT_TRUE(cli_testing::FilesIn(w.Out).empty());
}

INSTANTIATE_TEST_SUITE_P(Names, BadSchemeTest, testing::ValuesIn(kBadNames),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

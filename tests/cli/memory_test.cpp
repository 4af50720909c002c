// Pictures held whole share one memory budget: however many jobs run, the
// run stays within what the system allows, and a picture that could never
// fit is refused with its own message. Standard input is spooled to a file,
// never held, and refused at once when no reader knows its first bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cli_fixtures.h"
#include "formats/picture_reader.h"
#include "formats/writers.h"
#include "support/bmp_builder.h"
#include "support/format_encoders.h"

namespace {

using namespace cli_testing;
using testing_support::Bytes;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

// A lossless WebP of 11314 x 11314 holds 0.9 GB while it decodes (its
// canvas and libwebp's own pixels): six of them on six jobs need 5.4 GB at
// once, far more than the 3 GiB of address space the run gets.
TEST(MemoryBudgetTest, SixPicturesOfNineTenthsOfAGigabyteAllFitThreeGiBOnSixJobs) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "ASan's shadow memory needs no address limit";
  Workspace w;
  const Bytes picture = testing_support::FlatLosslessWebp(11314, 11314, 200, 100, 50);
  ASSERT_GT(formats::OpenPictureByContent(std::span<const std::uint8_t>(picture))
                ->HeldBytes(graphics::TRowOrder::TopDown),
            850 * kMiB);
  std::vector<std::string> args{"-j", "6", "--format", "jpg", "--out-dir", w.Out};
  for (int i = 1; i <= 6; ++i) args.push_back(Put(w.In + "/p" + std::to_string(i), picture));
  const RunOptions limited{.AddressSpace = std::uint64_t{3} << 30};

  const RunResult budgeted = w.Run(args, limited);
  EXPECT_EQ(budgeted.ExitStatus, kExitSuccess) << budgeted.Err;
  EXPECT_EQ(budgeted.Err, SummaryLine(6, 0, 0) + "\n");
  EXPECT_EQ(FilesIn(w.Out).size(), 12u);

  // The limit is real: a budget above it lets the jobs run out of memory.
  args.insert(args.begin(), {"--memory", "64G"});
  const RunResult unbounded = w.Run(args, limited);
  EXPECT_EQ(unbounded.ExitStatus, kExitSomeFailed);
  EXPECT_NE(unbounded.Err.find("Speicher reicht nicht aus"), std::string::npos) << unbounded.Err;
}

struct LanguageCase {
  const char* Name;
  std::vector<std::string> Locale;
  const char* Message;  // %d: what the picture needs, in MiB
  const char* Summary;
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.Name; }

class NeedAboveBudgetTest : public testing::TestWithParam<LanguageCase> {};

// The held picture fails on its own; the streaming one beside it takes
// nothing from the budget and is written.
TEST_P(NeedAboveBudgetTest, IsRefusedWithItsOwnMessageAndTheRestWritten) {
  const LanguageCase& c = GetParam();
  Workspace w;
  const Bytes held = testing_support::FlatLosslessWebp(2000, 2000, 200, 100, 50);
  const std::uint64_t need = formats::OpenPictureByContent(std::span<const std::uint8_t>(held))
                                 ->HeldBytes(graphics::TRowOrder::Stored);
  const std::string heldPath = Put(w.In + "/held.webp", held);
  const std::string plainPath = Put(w.In + "/plain.bmp", kAnaglyph);

  const RunResult result =
      w.Run({"--memory", "16M", "--out-dir", w.Out, heldPath, plainPath}, {.Locale = c.Locale});

  std::string message = c.Message;
  message.replace(message.find("%d"), 2, std::to_string((need + kMiB - 1) / kMiB));
  EXPECT_EQ(result.ExitStatus, kExitSomeFailed);
  EXPECT_EQ(LinesOf(result.Err), (Lines{ErrorLine(heldPath, message), c.Summary}));
  EXPECT_EQ(FilesIn(w.Out), (std::set<std::string>{"plain-left.bmp", "plain-right.bmp"}));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, NeedAboveBudgetTest,
    testing::Values(
        LanguageCase{"German",
                     {"LC_ALL=de_DE.UTF-8"},
                     "Dieses Bild braucht zum Dekodieren %d MiB Speicher, mehr als dieser Lauf "
                     "nutzen darf: 16 MiB.",
                     "stereo-split: 1 geschrieben, 0 übersprungen, 1 fehlgeschlagen"},
        LanguageCase{"English",
                     {"LC_ALL=C"},
                     "Decoding this picture takes %d MiB of memory, more than this run may use: "
                     "16 MiB.",
                     "stereo-split: 1 written, 0 skipped, 1 failed"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A WebP output holds its whole picture while libwebp encodes it: a
// streaming input's two WebP frames need what both writers hold, and fail
// where its PNG frames need nothing and are written.
TEST(MemoryBudgetTest, WebpOutputsCountTheirHeldPictures) {
  Workspace w;
  const Bytes png = testing_support::EncodePng(testing_support::Pattern(1500, 1500, 3), {});
  const std::string input = Put(w.In + "/a.png", png);
  const std::uint64_t need =
      formats::OpenPictureByContent(std::span<const std::uint8_t>(png))
          ->HeldBytes(graphics::TRowOrder::TopDown) +
      2 * formats::FrameWriterHeldBytes(formats::TOutputType::WebP, 1500, 1500, {});

  const RunResult webp = w.Run({"--memory", "64M", input, w.Out + "/l.webp", w.Out + "/r.webp"},
                               {.Locale = {"LC_ALL=C"}});
  const RunResult plain = w.Run({"--memory", "64M", input, w.Out + "/l.png", w.Out + "/r.png"});

  EXPECT_EQ(webp.ExitStatus, kExitSomeFailed);
  EXPECT_EQ(
      webp.Err,
      ErrorLine(input, "Decoding this picture takes " + std::to_string((need + kMiB - 1) / kMiB) +
                           " MiB of memory, more than this run may use: 64 MiB.\n"));
  EXPECT_EQ(plain.ExitStatus, kExitSuccess) << plain.Err;
  EXPECT_EQ(FilesIn(w.Out), (std::set<std::string>{"l.png", "r.png"}));
}

TEST(StandardInputTest, EndlessBytesOfNoKnownKindAreRefusedAtOnce) {
  Workspace w;
  const RunResult result = w.Run({"-", w.Out + "/l.png", w.Out + "/r.png"}, {.Stdin = "/dev/zero"});
  EXPECT_EQ(result.ExitStatus, kExitSomeFailed);
  EXPECT_EQ(result.Err, ErrorLine("-", "Unbekanntes Bildformat.") + "\n");
  // ASan's own shadow and quarantine take more than the bound by themselves.
  if (!UnderAddressSanitizer()) {
    EXPECT_LT(result.PeakKiB, 64 * 1024);
  }
  EXPECT_TRUE(FilesIn(w.Out).empty());
}

struct InputCase {
  const char* Name;
  const char* FileName;  // the window's kinds go by their extension
  Bytes (*Make)();
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.Name; }

class SpooledInputTest : public testing::TestWithParam<InputCase> {};

// Through the spool, each kind's reader gives the frames it gives the file.
TEST_P(SpooledInputTest, StandardInputGivesWhatTheFileGives) {
  Workspace w;
  const std::string input = Put(w.In + "/" + GetParam().FileName, GetParam().Make());
  const std::string fromStdin = w.Root.File("stdin"), fromFile = w.Root.File("file");
  const RunResult spooled =
      w.Run({"-", fromStdin + "-l.png", fromStdin + "-r.png"}, {.Stdin = input});
  const RunResult named = w.Run({input, fromFile + "-l.png", fromFile + "-r.png"});
  ASSERT_EQ(spooled.ExitStatus, kExitSuccess) << spooled.Err;
  ASSERT_EQ(named.ExitStatus, kExitSuccess) << named.Err;
  for (const char* side : {"-l.png", "-r.png"}) {
    EXPECT_EQ(testing_support::ReadFile(fromStdin + side),
              testing_support::ReadFile(fromFile + side))
        << side;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SpooledInputTest,
    testing::Values(
        InputCase{"Bitmap", "picture.bmp", [] { return kAnaglyph; }},
        InputCase{"LosslessWebp", "picture",
                  [] { return testing_support::FlatLosslessWebp(300, 200, 200, 100, 50); }},
        InputCase{"InterlacedPng", "picture",
                  [] {
                    return testing_support::EncodePng(testing_support::Pattern(97, 61, 3),
                                                      {.ColourType = 2, .Interlaced = true});
                  }},
        InputCase{"ProgressiveJpegTurned", "picture",
                  [] {
                    return testing_support::EncodeJpeg(testing_support::Pattern(97, 61, 3),
                                                       {.Progressive = true, .Orientation = 6});
                  }}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

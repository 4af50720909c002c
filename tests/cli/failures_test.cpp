// What stereo-split says when an input fails, in English (LC_ALL=C): the
// file and why, as the system said it; and what it says when --colour
// cannot load its module.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cli_fixtures.h"
#include "colour/module.h"
#include "support/bmp_builder.h"
#include "support/format_encoders.h"

namespace {

namespace fs = std::filesystem;
using namespace cli_testing;

// Well past the file size limit below in every output type: a grey frame
// of noise compresses to nothing much less than a byte a pixel.
constexpr int kNoiseSide = 256;
constexpr unsigned long kFileSizeLimit = 32 << 10;

std::vector<std::uint8_t> NoiseAnaglyph() {
  std::vector<std::uint32_t> pixels(std::size_t{kNoiseSide} * kNoiseSide);
  std::mt19937 noise(7);
  for (std::uint32_t& pixel : pixels) pixel = noise() & 0xFFFFFF;
  testing_support::BmpLayout layout;
  layout.Width = kNoiseSide;
  layout.Height = kNoiseSide;
  layout.PixelData = testing_support::PixelRows(24, kNoiseSide, kNoiseSide, pixels);
  return testing_support::BuildBmp(layout);
}

std::vector<std::uint8_t> TruncatedPng() {
  std::vector<std::uint8_t> png =
      testing_support::EncodePng(testing_support::Pattern(16, 16, 3), {});
  png.resize(png.size() / 2);
  return png;
}

// {IN} and {OUT} stand for the workspace's folders, in the arguments and in
// the line expected.
std::string Expand(std::string text, const Workspace& w) {
  for (const auto& [key, value] :
       std::map<std::string, std::string>{{"{IN}", w.In}, {"{OUT}", w.Out}}) {
    for (std::size_t at; (at = text.find(key)) != std::string::npos;) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

struct FailureCase {
  const char* Name;
  std::vector<std::string> Args;
  std::string Line;  // the whole line on stderr, without its newline
  // Makes what the arguments name; runs the tool through `run`, as it
  // must for a lock held only while the tool runs.
  std::function<RunResult(const Workspace&, const std::function<RunResult()>& run)> Setup =
      [](const Workspace&, const std::function<RunResult()>& run) { return run(); };
  RunOptions Options = {.Locale = {"LC_ALL=C"}};
  std::set<std::string> Kept = {};  // what is in {OUT} afterwards
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.Name; }

auto WithInput(const char* name, std::vector<std::uint8_t> bytes) {
  return [=](const Workspace& w, const std::function<RunResult()>& run) {
    Put(w.In + "/" + name, bytes);
    return run();
  };
}

class FailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, NamesTheFileAndTheCause) {
  const FailureCase& c = GetParam();
  Workspace w;
  std::vector<std::string> args;
  for (const std::string& arg : c.Args) args.push_back(Expand(arg, w));

  const RunResult result = c.Setup(w, [&] { return w.Run(args, c.Options); });

  EXPECT_EQ(result.ExitStatus, kExitSomeFailed);
  EXPECT_EQ(result.Err, Expand(c.Line, w) + "\n");
  EXPECT_EQ(FilesIn(w.Out), c.Kept);
}

FailureCase WriteFailure(const char* name, const std::string& output) {
  return {name,
          {"--pair", "{IN}/noise.bmp", "{OUT}/" + output},
          "stereo-split: {IN}/noise.bmp: Cannot write file {OUT}/" + output + ": File too large.",
          WithInput("noise.bmp", NoiseAnaglyph()),
          {.Locale = {"LC_ALL=C"}, .FileSizeLimit = kFileSizeLimit}};
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, FailureTest,
    testing::Values(
        FailureCase{"Missing",
                    {"{IN}/gone.bmp", "{OUT}/l.bmp", "{OUT}/r.bmp"},
                    "stereo-split: {IN}/gone.bmp: Cannot open file {IN}/gone.bmp: No such file "
                    "or directory."},
        FailureCase{"Folder",
                    {"{IN}/album.png", "{OUT}/l.bmp", "{OUT}/r.bmp"},
                    "stereo-split: {IN}/album.png: Cannot open file {IN}/album.png: Is a "
                    "directory.",
                    [](const Workspace& w, const std::function<RunResult()>& run) {
                      fs::create_directory(w.In + "/album.png");
                      return run();
                    }},
        // Another program holds the file locked while it writes it.
        FailureCase{"LockedForWriting",
                    {"{IN}/busy.bmp", "{OUT}/l.bmp", "{OUT}/r.bmp"},
                    "stereo-split: {IN}/busy.bmp: Cannot open file {IN}/busy.bmp: Resource "
                    "temporarily unavailable.",
                    [](const Workspace& w, const std::function<RunResult()>& run) {
                      const std::string input = Put(w.In + "/busy.bmp", kAnaglyph);
                      const int fd = open(input.c_str(), O_RDONLY | O_CLOEXEC);
                      flock(fd, LOCK_EX);
                      const RunResult result = run();
                      close(fd);
                      return result;
                    }},
        FailureCase{"TruncatedPng",
                    {"{IN}/cut.png", "{OUT}/l.bmp", "{OUT}/r.bmp"},
                    "stereo-split: {IN}/cut.png: PNG file is truncated.",
                    WithInput("cut.png", TruncatedPng())},
        FailureCase{"NameWithControlCharacter",
                    {"{IN}/a\rb.bmp", "{OUT}/l.bmp", "{OUT}/r.bmp"},
                    "stereo-split: $'{IN}/a\\rb.bmp': Cannot open file $'{IN}/a\\rb.bmp': No "
                    "such file or directory."}),
    [](const auto& info) { return info.param.Name; });

INSTANTIATE_TEST_SUITE_P(
    Outputs, FailureTest,
    testing::Values(
        // The read-only bits refuse even root.
        FailureCase{"ReadOnlyTarget",
                    {"{IN}/in.bmp", "{OUT}/l.bmp", "{OUT}/r.bmp"},
                    "stereo-split: {IN}/in.bmp: Cannot create file {OUT}/l.bmp: Permission "
                    "denied.",
                    [](const Workspace& w, const std::function<RunResult()>& run) {
                      Put(w.In + "/in.bmp", kAnaglyph);
                      Put(w.Out + "/l.bmp", kAnaglyph);
                      fs::permissions(w.Out + "/l.bmp", fs::perms(0444));
                      return run();
                    },
                    {.Locale = {"LC_ALL=C"}},
                    {"l.bmp"}},
        FailureCase{"FolderMissing",
                    {"{IN}/in.bmp", "{OUT}/l.bmp", "{OUT}/none/r.bmp"},
                    "stereo-split: {IN}/in.bmp: Cannot create file {OUT}/none/r.bmp: No such "
                    "file or directory.",
                    WithInput("in.bmp", kAnaglyph)},
        FailureCase{"StandardOutputFull",
                    {"--pair", "{IN}/in.bmp", "-"},
                    "stereo-split: {IN}/in.bmp: Cannot write file -: No space left on device.",
                    WithInput("in.bmp", kAnaglyph),
                    {.Locale = {"LC_ALL=C"}, .Stdout = "/dev/full"}},
        // Every writer of a pair on its descriptor: the file is named all the same.
        WriteFailure("BmpPairPastTheLimit", "pair.bmp"),
        WriteFailure("PngPairPastTheLimit", "pair.png"),
        WriteFailure("JpegPairPastTheLimit", "pair.jpg"),
        WriteFailure("TiffPairPastTheLimit", "pair.tif"),
        WriteFailure("JpsPastTheLimit", "pair.jps"), WriteFailure("MpoPastTheLimit", "pair.mpo")),
    [](const auto& info) { return info.param.Name; });

// A copy of the tool in a folder of its own, where its colour module is
// missing or is no module at all.
TEST(ColourModuleTest, RefusalSaysWhatTheLoaderSaid) {
  Workspace w;
  const std::string bin = w.Root.File("bin");
  fs::create_directory(bin);
  const std::string program = bin + "/stereo-split";
  fs::copy_file(STEREO_SPLIT_PATH, program);
  const std::string input = Put(w.In + "/in.bmp", kAnaglyph);
  const std::vector<std::string> args{"--colour", input, w.Out + "/l.bmp", w.Out + "/r.bmp"};
  const RunOptions options{.Locale = {"LC_ALL=C"}, .Program = program};

  const RunResult missing = w.Run(args, options);
  EXPECT_EQ(missing.ExitStatus, kExitUsage);
  EXPECT_EQ(missing.Err, "stereo-split: The colour module for --colour cannot be loaded: " + bin +
                             "/../" STEREO_MODULE_DIR "/" STEREO_COLOUR_MODULE_FILE
                             ": cannot open shared object file: No such file or directory.\n");

  Put(bin + "/" STEREO_COLOUR_MODULE_FILE, std::vector<std::uint8_t>(256, 'x'));
  const RunResult broken = w.Run(args, options);
  EXPECT_EQ(broken.ExitStatus, kExitUsage);
  EXPECT_EQ(broken.Err, "stereo-split: The colour module for --colour cannot be loaded: " + bin +
                            "/" STEREO_COLOUR_MODULE_FILE ": invalid ELF header.\n");
  EXPECT_EQ(FilesIn(w.Out), std::set<std::string>{});
}

}  // namespace

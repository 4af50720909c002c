// A batch of large pictures stopped by a signal: the exit status says which,
// no temporary file stays, no input has only some of its outputs, and a
// second run with --no-clobber does exactly what is left. An input whose
// writes fail leaves nothing either.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixtures.h"
#include "support/bmp_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace cli_testing;

constexpr int kWidth = 1500;
constexpr int kHeight = 1000;
constexpr int kInputs = 24;
constexpr std::uintmax_t kFrameBytes = 54 + std::uintmax_t{4} * kWidth * kHeight;

std::vector<std::uint8_t> BigAnaglyph() {
  std::vector<std::uint32_t> pixels(std::size_t{kWidth} * kHeight);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint32_t>(i * 2654435761u);
  testing_support::BmpLayout layout;
  layout.Width = kWidth;
  layout.Height = kHeight;
  layout.PixelData = testing_support::PixelRows(24, kWidth, kHeight, pixels);
  return testing_support::BuildBmp(layout);
}

// The inputs are links to one file: only their names differ.
std::vector<std::string> MakeInputs(const Workspace& w) {
  const std::string first = Put(w.In + "/p0.bmp", BigAnaglyph());
  std::vector<std::string> inputs{first};
  for (int i = 1; i < kInputs; ++i) {
    inputs.push_back(w.In + "/p" + std::to_string(i) + ".bmp");
    fs::create_hard_link(first, inputs.back());
  }
  return inputs;
}

bool AnyOutputWritten(const std::string& dir) {
  for (const std::string& name : FilesIn(dir)) {
    if (!name.starts_with(".")) return true;
  }
  return false;
}

// The batch both tests run: every input into the output folder on two jobs.
std::vector<std::string> BatchArgs(const Workspace& w) {
  std::vector<std::string> args{"--jobs", "2", "--out-dir", w.Out};
  const std::vector<std::string> inputs = MakeInputs(w);
  args.insert(args.end(), inputs.begin(), inputs.end());
  return args;
}

// Until the batch has put its first output in place, so a signal lands mid-run.
void WaitForFirstOutput(const std::string& dir) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!AnyOutputWritten(dir) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// How many inputs have both frames, each complete; fails on a half pair
// and on any temporary file.
int CompletePairs(const std::string& dir) {
  int pairs = 0;
  for (const std::string& name : FilesIn(dir)) {
    EXPECT_FALSE(name.starts_with(".")) << "temporary left: " << name;
  }
  for (int i = 0; i < kInputs; ++i) {
    const std::string stem = dir + "/p" + std::to_string(i);
    const bool left = fs::exists(stem + "-left.bmp");
    const bool right = fs::exists(stem + "-right.bmp");
    EXPECT_EQ(left, right) << "half a pair: p" << i;
    if (left && right) {
      EXPECT_EQ(fs::file_size(stem + "-left.bmp"), kFrameBytes);
      EXPECT_EQ(fs::file_size(stem + "-right.bmp"), kFrameBytes);
      ++pairs;
    }
  }
  return pairs;
}

struct SignalCase {
  const char* Name;
  int Signal;
  int ExitStatus;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.Name; }

class InterruptTest : public testing::TestWithParam<SignalCase> {};

TEST_P(InterruptTest, StopsCleanlyAndNoClobberFinishesTheRest) {
  const SignalCase& c = GetParam();
  Workspace w;
  std::vector<std::string> args = BatchArgs(w);
  RunningTool tool(args, w.Root.Path(), {.Locale = {"LC_ALL=C"}});
  WaitForFirstOutput(w.Out);
  tool.Send(c.Signal);
  const RunResult stopped = tool.Wait();

  EXPECT_EQ(stopped.ExitStatus, c.ExitStatus);
  EXPECT_EQ(stopped.Err, std::string("stereo-split: interrupted by ") + c.Name + "\n");
  const int done = CompletePairs(w.Out);
  ASSERT_GE(done, 1);
  ASSERT_LT(done, kInputs) << "the batch ended before the signal came";

  args.insert(args.begin(), "--no-clobber");
  const RunResult resumed = w.Run(args, {.Locale = {"LC_ALL=C"}});

  EXPECT_EQ(resumed.ExitStatus, kExitSuccess);
  EXPECT_EQ(resumed.Err, "stereo-split: " + std::to_string(kInputs - done) + " written, " +
                             std::to_string(done) + " skipped, 0 failed\n");
  EXPECT_EQ(CompletePairs(w.Out), kInputs);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest,
                         testing::Values(SignalCase{"SIGINT", SIGINT, 130},
                                         SignalCase{"SIGTERM", SIGTERM, 143},
                                         SignalCase{"SIGHUP", SIGHUP, 129}),
                         [](const auto& info) { return info.param.Name; });

// SIGKILL cannot be caught: what the run leaves is what the filesystem
// keeps of it. Its temporaries are unnamed, so nothing; a named one of a
// gone owner (as on filesystems without unnamed files) the next run removes.
TEST(KillTest, KilledBatchLeavesNothingTheNextRunDoesNotClear) {
  Workspace w;
  std::vector<std::string> args = BatchArgs(w);
  RunningTool tool(args, w.Root.Path(), {.Locale = {"LC_ALL=C"}});
  WaitForFirstOutput(w.Out);
  tool.Send(SIGKILL);
  tool.Wait();
  for (const std::string& name : FilesIn(w.Out)) {
    EXPECT_FALSE(name.starts_with(".")) << "left by the killed run: " << name;
  }

  Put(w.Out + "/.p0-left.bmp.stereo-4242-a1b2c3", kAnaglyph);
  args.insert(args.begin(), "--no-clobber");
  const RunResult resumed = w.Run(args, {.Locale = {"LC_ALL=C"}});
  EXPECT_EQ(resumed.ExitStatus, kExitSuccess) << resumed.Err;
  EXPECT_EQ(CompletePairs(w.Out), kInputs);
}

// The disk is "full" past 1 MiB a file (RLIMIT_FSIZE, with SIGXFSZ ignored
// so that the write fails instead of killing the tool): the large input's
// frames cannot be written, the small one's can.
TEST(WriteFailureTest, FailedInputLeavesNoneOfItsOutputs) {
  Workspace w;
  const std::string big = Put(w.In + "/big.bmp", BigAnaglyph());
  const std::string small = Put(w.In + "/small.bmp", kAnaglyph);

  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit full = previous;
  full.rlim_cur = 1 << 20;
  const auto handler = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &full);
  RunningTool tool({"--jobs", "1", "--out-dir", w.Out, big, small}, w.Root.Path());
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, handler);
  const RunResult result = tool.Wait();

  EXPECT_EQ(result.ExitStatus, kExitSomeFailed);
  // The left frame's row comes first, so its file is the first to fill.
  const std::string failed = "Datei " + w.Out + "/big-left.bmp kann nicht geschrieben werden";
  EXPECT_EQ(LinesOf(result.Err),
            (Lines{ErrorLine(big, failed + ": Datei zu groß."), SummaryLine(1, 0, 1)}));
  EXPECT_EQ(FilesIn(w.Out), (std::set<std::string>{"small-left.bmp", "small-right.bmp"}));
}

}  // namespace

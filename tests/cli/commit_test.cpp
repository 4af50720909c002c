// Runs that meet on one output: a commit held back half way in this process
// while the tool commits the same pair, and a batch killed outright.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixtures.h"
#include "graphics/safe_file.h"
#include "support/bmp_builder.h"

namespace {

using namespace cli_testing;

struct HeldCommit {
  std::vector<std::string> ToolArgs;
  std::string Scratch;
  std::unique_ptr<RunningTool> Tool;
};
HeldCommit* g_held = nullptr;

// After this process has put its left frame in place: the tool starts on
// the same outputs, and the commit goes on once the tool has ended or waits.
void RunToolInTheMiddle(const std::string& fileName) {
  if (!g_held || g_held->Tool || !fileName.ends_with("-left.bmp")) return;
  g_held->Tool = std::make_unique<RunningTool>(g_held->ToolArgs, g_held->Scratch);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!g_held->Tool->EndedOrWaitsForALock() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Commit(const std::string& left, const std::string& right) {
  const std::string ours = "ours";
  graphics::TPendingFile l(left), r(right);
  for (graphics::TPendingFile* file : {&l, &r}) {
    file->Write(std::as_bytes(std::span(ours)));
    file->Finish();
  }
  graphics::TPendingFile* const both[] = {&l, &r};
  graphics::CommitTogether(both);
}

TEST(ConcurrentRunsTest, APairComesWholeFromOneRun) {
  Workspace w;
  const std::string input = Put(w.In + "/img.bmp", kAnaglyph);
  const std::string left = w.Out + "/img-left.bmp", right = w.Out + "/img-right.bmp";
  HeldCommit held{{input, left, right}, w.Root.Path(), nullptr};
  g_held = &held;
  graphics::SetCommitStepForTesting(&RunToolInTheMiddle);
  Commit(left, right);
  graphics::SetCommitStepForTesting(nullptr);
  g_held = nullptr;
  ASSERT_TRUE(held.Tool);
  const RunResult result = held.Tool->Wait();

  EXPECT_EQ(result.ExitStatus, kExitSuccess) << result.Err;
  // Had the tool not waited for this commit, the right frame would be ours.
  EXPECT_EQ(testing_support::ReadFile(left)[0], 'B');
  EXPECT_EQ(testing_support::ReadFile(right)[0], 'B');
  EXPECT_EQ(FilesIn(w.Out), (std::set<std::string>{"img-left.bmp", "img-right.bmp"}));
}

}  // namespace

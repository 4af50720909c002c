#pragma once
// Runs the built stereo-split as a user would and collects what it printed.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli_testing {

struct RunResult {
  int ExitStatus = -1;  // -1: the process did not exit normally
  std::string Out;
  std::string Err;
  long PeakKiB = 0;  // the child's largest resident set (getrusage)
};

struct RunOptions {
  // The locale variables of the run (as "LC_ALL=de_DE.UTF-8"); the caller's
  // LC_ALL, LC_MESSAGES and LANG are removed.
  std::vector<std::string> Locale = {"LC_ALL=de_DE.UTF-8"};
  std::string Stdin = "/dev/null";
  // RLIMIT_AS of the child, set between fork and exec.
  std::optional<std::uint64_t> AddressSpace = std::nullopt;
};

// stdout and stderr go to files in `scratchDir`, so no pipe can fill up.
RunResult RunStereoSplit(const std::vector<std::string>& args, const std::string& scratchDir,
                         const RunOptions& options = {});

// The same, left running until Wait, so that a test can signal it.
class RunningTool {
 public:
  RunningTool(const std::vector<std::string>& args, const std::string& scratchDir,
              const RunOptions& options = {});
  ~RunningTool();
  RunningTool(const RunningTool&) = delete;
  RunningTool& operator=(const RunningTool&) = delete;

  void Send(int signal) const;
  RunResult Wait();

 private:
  std::string scratchDir_;
  pid_t pid_ = -1;
};

// The same with stderr (and stdout) on a fresh pseudo terminal; Err holds
// everything the terminal received.
RunResult RunStereoSplitOnTerminal(const std::vector<std::string>& args);

}  // namespace cli_testing

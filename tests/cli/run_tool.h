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
  // Where stdout goes (as /dev/full) instead of a file that Out is read from.
  std::string Stdout = {};
  // Another copy of the tool to run; the built one when empty.
  std::string Program = {};
  // RLIMIT_FSIZE of the run, with SIGXFSZ ignored, so that a write past it
  // fails with EFBIG instead of killing the tool; 0 for none.
  unsigned long FileSizeLimit = 0;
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
  // True once the process has ended (not yet waited for), or while it waits
  // for a file lock that another process holds.
  bool EndedOrWaitsForALock() const;
  // True once the process holds a file open in `dir`: an output's
  // temporary, unnamed or not, so that its work there is under way.
  bool HoldsFileIn(const std::string& dir) const;
  RunResult Wait();

 private:
  std::string scratchDir_;
  bool ownStdout_ = true;
  pid_t pid_ = -1;
};

// The same with stderr (and stdout) on a fresh pseudo terminal; Err holds
// everything the terminal received.
RunResult RunStereoSplitOnTerminal(const std::vector<std::string>& args);

}  // namespace cli_testing

#pragma once
// Runs the built stereo-split as a user would and collects what it printed.

#include <string>
#include <vector>

namespace cli_testing {

struct RunResult {
  int ExitStatus = -1;  // -1: the process did not exit normally
  std::string Out;
  std::string Err;
};

// stdout and stderr go to files in `scratchDir`, so no pipe can fill up.
RunResult RunStereoSplit(const std::vector<std::string>& args, const std::string& scratchDir);

// The same with stderr (and stdout) on a fresh pseudo terminal; Err holds
// everything the terminal received.
RunResult RunStereoSplitOnTerminal(const std::vector<std::string>& args);

}  // namespace cli_testing

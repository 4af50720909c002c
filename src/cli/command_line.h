#pragma once
// What the user asked for: either one input with its two output files, or
// many inputs written into one folder.

#include <optional>
#include <string>
#include <vector>

namespace cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;

struct CommandLine {
  bool Flip = false;
  bool Batch = false;  // --out-dir given; otherwise Files are INPUT LEFT RIGHT
  unsigned Jobs = 0;   // workers for a batch; never 0 after parsing
  std::string OutDir;
  std::vector<std::string> Files;
};

struct ParseResult {
  std::optional<CommandLine> Options;  // absent: exit at once with ExitStatus
  int ExitStatus = kExitSuccess;
};

// Prints help, the version or the parser's complaint itself.
ParseResult ParseCommandLine(int argc, const char* const* argv);

}  // namespace cli

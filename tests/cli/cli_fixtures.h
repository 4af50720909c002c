#pragma once
// What the process tests of stereo-split share: small anaglyphs made in
// code, a workspace of input and output folders, and the lines it prints.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "run_tool.h"
#include "support/temp_dir.h"

namespace cli_testing {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;

using Bgr = std::array<std::uint8_t, 3>;
using Lines = std::multiset<std::string>;

// A 2 x 1 24-bit picture of two pixels given as 0xRRGGBB.
std::vector<std::uint8_t> Anaglyph(std::uint32_t first, std::uint32_t second);
// Blue 10, green 20, red 200, and red 30, green 100, blue 150.
extern const std::vector<std::uint8_t> kAnaglyph;

std::string Put(const std::string& path, const std::vector<std::uint8_t>& bytes);
// The names in `dir`, without the tool's stdout.txt and stderr.txt.
std::set<std::string> FilesIn(const std::string& dir);
Lines LinesOf(const std::string& text);

std::string ErrorLine(const std::string& input, const std::string& message);
// A batch's last line, in German.
std::string SummaryLine(int written, int skipped, int failed);

// A folder for the inputs, one for the outputs, and the tool's own output
// files beside them.
struct Workspace {
  testing_support::TempDir Root;
  const std::string In = Root.File("in");
  const std::string Out = Root.File("out");

  Workspace();
  RunResult Run(const std::vector<std::string>& args, const RunOptions& options = {}) const {
    return RunStereoSplit(args, Root.Path(), options);
  }
};

}  // namespace cli_testing

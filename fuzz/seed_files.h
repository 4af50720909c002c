#pragma once
// What both seed programs share: a seed is a named file, written into the
// folder of the target it feeds.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fuzz_seeds {

struct Seed {
  std::string Name;
  std::vector<std::uint8_t> Data;
};

struct WriteOptions {
  // 0 to 255: a byte put before each seed, for targets that read their first
  // byte as a choice; -1 for none.
  int Selector = -1;
  // A second copy of each seed, cut in the middle, "cut-" before its name:
  // where the readers' ends are.
  bool CutCopies = false;
};

// Writes every seed into folder, made first where missing; throws on a file
// that cannot be written.
void WriteSeeds(const std::filesystem::path& folder, const std::vector<Seed>& seeds,
                const WriteOptions& options = {});

// The one argument of a seed program, OUT_DIR; nothing, after the usage line
// on stderr, when the command line is not that.
std::optional<std::filesystem::path> OutDir(int argc, char** argv);

}  // namespace fuzz_seeds

#pragma once
// What the user asked for: one input with its two frames or its pair, or
// many inputs written into one folder.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/pair_layout.h"
#include "frames/scheme.h"

namespace cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;

// The name that stands for standard input or output.
inline constexpr char kStandardStream[] = "-";

struct CommandLine {
  bool Flip = false;
  bool Pair = false;
  std::optional<formats::TPairLayout> Layout;  // --layout, when given
  bool Colour = false;
  bool Depth = false;  // the left view's disparity map besides; implies Colour
  // --anaglyph: the scheme named, or with auto each input's own.
  frames::TAnaglyphScheme Scheme = frames::kRedCyan;
  bool DetectScheme = false;
  bool Batch = false;  // --out-dir given; otherwise Files are INPUT LEFT RIGHT or INPUT OUTPUT
  bool NoClobber = false;
  bool Quiet = false;
  bool Verbose = false;
  unsigned Jobs = 0;  // workers for a batch; never 0 after parsing
  // Bytes the pictures held whole may share; absent: what the system allows.
  std::optional<std::uint64_t> Memory;
  int Quality = 95;
  bool Strip = false;     // no EXIF block, no colour profile in the outputs
  bool Lossless = false;  // WebP outputs lossless, films FFV1 (.mkv) or lossless H.264 (.mp4)
  int Crf = 18;           // H.264's constant rate factor for films
  std::string OutDir;
  std::optional<std::string> Base;    // --base: outputs mirror the inputs' folders below it
  std::optional<std::string> Format;  // the extension --format names, without a dot
  std::optional<std::string> FilesFrom;
  bool NulSeparated = false;
  unsigned ShardIndex = 0;  // 0-based: --shard K/N gives K - 1
  unsigned ShardCount = 1;
  // The positional names; with --out-dir the list of --files-from follows.
  std::vector<std::string> Files;
};

struct ParseResult {
  std::optional<CommandLine> Options;  // absent: exit at once with ExitStatus
  int ExitStatus = kExitSuccess;
};

// Prints help, the version or the complaint itself, in the chosen language.
// Reads --files-from, so that an unreadable list is a usage error too.
ParseResult ParseCommandLine(int argc, const char* const* argv);

// "K/N" with 1 <= K <= N; false for anything else.
bool ParseShard(const std::string& text, unsigned& index, unsigned& count);

// The names in a list: one a line, or NUL-terminated; empty names dropped,
// the last one need not be terminated. Nothing for a list of lines that
// holds a NUL byte, which no file name can: it is a NUL-separated list given
// without -0, or not a list at all.
std::optional<std::vector<std::string>> SplitList(const std::string& bytes, bool nulSeparated);

}  // namespace cli

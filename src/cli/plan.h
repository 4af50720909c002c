#pragma once
// The command line turned into work: which input goes to which files, every
// clash between names found before anything is written.

#include <cstddef>
#include <string>
#include <vector>

#include "command_line.h"
#include "formats/output_type.h"
#include "formats/writers.h"

namespace cli {

// What an output's name (or --format) asks for.
using formats::IsPairType;
using formats::TOutputType;
using formats::TPairLayout;

struct Output {
  std::string Name;  // "-": standard output
  TOutputType Type = TOutputType::Bmp;
};

struct Job {
  std::string Input;  // "-": standard input
  // Two frames, left then right; or one pair.
  std::vector<Output> Outputs;
  bool Pair = false;
  bool MakeFolders = false;                      // the outputs' folders are made as needed (--base)
  TPairLayout Layout = TPairLayout::SideBySide;  // of a pair
  std::string Depth;  // the left view's disparity map, a 16-bit PNG; empty: none
};

struct Plan {
  std::vector<Job> Jobs;    // this shard's inputs with outputs still to write
  std::size_t Skipped = 0;  // inputs --no-clobber found done
};

// A command that cannot succeed: exit 2 before any work, with one line.
struct Refusal {
  std::string Text;  // the whole line after "stereo-split: ", full stop included
};

// The type by extension, ignoring case: .bmp or none, .png, .jpg/.jpeg,
// .tif/.tiff, .jps, .mpo; `extension` receives what was found.
TOutputType OutputTypeOf(const std::string& name, std::string* extension = nullptr);

// Throws Refusal when an output type is unknown or cannot hold what it is
// given, when --out-dir is not a folder, when two outputs are one file or an
// output is one of the inputs (by name, through links, or by device and
// inode where the file exists). Checks the whole list, then keeps this
// shard's inputs and, with --no-clobber, drops those whose outputs all exist
// and are none of them older than the input.
Plan MakePlan(const CommandLine& options);

}  // namespace cli

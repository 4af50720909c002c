#pragma once
// The two ways a BMP file becomes two saved frames: the window's (load the
// whole bitmap, split, save each frame) and the batch tool's streaming one
// (rows through the grey passes into the frame writers). Both written to
// memory, so tests and fuzz targets can hold them side by side.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frames/scheme.h"

namespace testing_support {

struct SplitFiles {
  std::vector<std::uint8_t> Left, Right;
  std::string Failure;  // the message, when the file was refused
  friend bool operator==(const SplitFiles&, const SplitFiles&) = default;
};

SplitFiles WindowSplit(std::span<const std::uint8_t> file, bool flip);

// `topDown` has the rows asked for top row first, as an appending writer does.
SplitFiles StreamingSplit(std::span<const std::uint8_t> file, bool flip, bool topDown,
                          const frames::TAnaglyphScheme& scheme = frames::kRedCyan);

}  // namespace testing_support

#pragma once
// Anaglyph bitmap files of any size for the benchmarks, made in code so that
// a fresh clone needs no sample pictures.

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

enum class FileKind { kIndexed8, kRgb24, kRgb32, kRle8 };

// "8-bit", "24-bit", "32-bit", "RLE8": the names used in the tables.
const char* KindName(FileKind kind);
// The reverse of KindName, also accepting "8", "24", "32" and "rle8".
bool KindFromName(const std::string& name, FileKind* kind);

// A whole bitmap file, bottom row first, whose red and blue channels differ
// everywhere, so a split that mixes them up shows in the pixels.
std::vector<std::uint8_t> AnaglyphFile(FileKind kind, int width, int height);

// Writes `bytes` to `path` with one write; aborts the program on failure.
void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace bench

#pragma once
// The colour recovery as a module that stereo-split loads only when asked
// for --colour: OpenCV and the hundred-odd libraries it pulls in would
// otherwise be loaded, and cost time and memory, on every run. A C entry
// point, so that no exception and no C++ type crosses the boundary.

#include <cstddef>
#include <cstdint>

// The module's file name and the symbol it exports.
#define STEREO_COLOUR_MODULE_FILE "stereo-colour.so"
#define STEREO_COLOUR_ENTRY "StereoRecoverColourPair"

extern "C" {
// `anaglyph`, `left` and `right` are width x height pixels of blue, green,
// red, top row first. Returns 0 when both views were written; otherwise a
// non-zero value with a NUL-terminated English message in `error`.
using TStereoRecoverColourPair = int (*)(const std::uint8_t* anaglyph, int width, int height,
                                         std::uint8_t* left, std::uint8_t* right, char* error,
                                         std::size_t errorSize);
}

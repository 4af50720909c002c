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
// Receives row y of both recovered views, width pixels of blue, green, red
// each; returns 0 to go on, anything else to stop.
using TStereoColourRows = int (*)(void* context, int y, const std::uint8_t* left,
                                  const std::uint8_t* right);

// `anaglyph` is width x height pixels of blue, green, red, top row first.
// Hands the views' rows to `rows` top row first and returns 0; when the
// recovery fails returns non-zero with a NUL-terminated English message in
// `error`, and when `rows` stopped it returns what `rows` returned.
using TStereoRecoverColourPair = int (*)(const std::uint8_t* anaglyph, int width, int height,
                                         TStereoColourRows rows, void* context, char* error,
                                         std::size_t errorSize);
}

#pragma once
// The colour recovery as a module that stereo-split loads only when asked
// for --colour: OpenCV and the hundred-odd libraries it pulls in would
// otherwise be loaded, and cost time and memory, on every run. A C entry
// point, so that no exception and no C++ type crosses the boundary.

#include <cstddef>
#include <cstdint>

#include "frames/scheme.h"

// The module's file name and the symbol it exports.
#define STEREO_COLOUR_MODULE_FILE "stereo-colour.so"
#define STEREO_COLOUR_ENTRY "StereoRecoverColourPair"
#define STEREO_COLOUR_FILM_OPEN_ENTRY "StereoColourFilmOpen"
#define STEREO_COLOUR_FILM_FRAME_ENTRY "StereoColourFilmFrame"
#define STEREO_COLOUR_FILM_CLOSE_ENTRY "StereoColourFilmClose"

extern "C" {
// An anaglyph scheme's channels (frames/scheme.h): for each view the bits
// 1 << i of the bytes i it keeps of a blue, green, red pixel, and the byte
// it is matched on.
struct TStereoColourScheme {
  std::uint8_t LeftChannels, LeftMatch;
  std::uint8_t RightChannels, RightMatch;
};

// The caller's memory for the views' rows: `Rows` rows of 3 * width bytes,
// blue, green, red, one after another, at `Left` and at `Right`. The module
// fills a band of both from their first row, top band first, and calls
// `Done` for rows y .. y + count - 1; it returns 0 to go on, anything else
// to stop. The next band overwrites the last. `Depth`, unless null, is `Rows`
// rows of width values filled with the same band: the left view's disparity
// in sixteenths of a pixel, 0 where it is unknown (colour/colour.h).
struct TStereoColourSink {
  std::uint8_t* Left;
  std::uint8_t* Right;
  std::uint16_t* Depth;
  int Rows;
  int (*Done)(void* context, int y, int count);
  void* Context;
};

// `anaglyph` is width x height pixels of blue, green, red, top row first,
// read in place. Hands both views to `sink` and returns 0; when the recovery
// fails returns non-zero with a NUL-terminated English message in `error`,
// and when `sink` stopped it returns what `Done` returned.
using TStereoRecoverColourPair = int (*)(const std::uint8_t* anaglyph, int width, int height,
                                         const TStereoColourScheme* scheme,
                                         const TStereoColourSink* sink, char* error,
                                         std::size_t errorSize);

// A film's colour views, frame by frame: the state keeps the last match so
// that still and slowly panning scenes are neither matched again nor
// flicker. Open returns null, with a NUL-terminated English message in
// `error`, for a size below 1 or a scheme that cannot be recovered.
using TStereoColourFilmOpen = void* (*)(int width, int height, const TStereoColourScheme* scheme,
                                        char* error, std::size_t errorSize);
// `bgr` is one frame of the opened size, blue, green, red, top row first;
// `left` and `right`, of the same form, receive its views. `cut` non-zero:
// a new scene, nothing of the frames before is used. Returns 0, or non-zero
// with a message in `error`.
using TStereoColourFilmFrame = int (*)(void* state, const std::uint8_t* bgr, std::uint8_t* left,
                                       std::uint8_t* right, int cut, char* error,
                                       std::size_t errorSize);
// Frees what Open made; null is allowed.
using TStereoColourFilmClose = void (*)(void* state);
}

inline TStereoColourScheme StereoColourScheme(const frames::TAnaglyphScheme& scheme) {
  return {scheme.Left.Channels, static_cast<std::uint8_t>(scheme.Left.Match), scheme.Right.Channels,
          static_cast<std::uint8_t>(scheme.Right.Match)};
}

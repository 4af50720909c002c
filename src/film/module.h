#pragma once
// Films as a module that stereo-split loads only for a film: FFmpeg's
// libraries would otherwise be loaded, and cost start-up time and memory, on
// every picture run. A C entry point, so that no exception and no C++ type
// crosses the boundary.

#include <cstddef>
#include <cstdint>

// The module's file name and the symbols it exports.
#define STEREO_FILM_MODULE_FILE "stereo-film.so"
#define STEREO_FILM_PROBE_ENTRY "StereoProbeFilm"
#define STEREO_FILM_SPLIT_ENTRY "StereoSplitFilm"
#define STEREO_FILM_LOOK_ENTRY "StereoLookAtFilm"

// Frames above 1080p (a 4K film, a full side-by-side pair of 1080p views)
// are worked on with their memory rationed: x264 with threads within a
// frame, a short look-ahead and one reference, the decoder with two
// threads. The caller's memory budget counts on it.
inline constexpr long long kStereoFilmLargeFramePixels = 1920LL * 1088LL;

extern "C" {

// How the views leave the module: two films, one per eye, or one film
// holding both in a layout of formats/pair_layout.h, in that order.
enum TStereoFilmLayout {
  kStereoFilmTwoFilms = 0,
  kStereoFilmSideBySide = 1,
  kStereoFilmSideBySideHalf = 2,
  kStereoFilmTopAndBottom = 3,
  kStereoFilmTopAndBottomHalf = 4,
};

enum TStereoFilmContainer { kStereoFilmMp4 = 0, kStereoFilmMatroska = 1 };

// H.264 4:2:0 for any player; FFV1 (Matroska only) for lossless work.
enum TStereoFilmCodec { kStereoFilmH264 = 0, kStereoFilmFfv1 = 1 };

// What went wrong, for the caller to put into its own words.
enum TStereoFilmOutcome {
  kStereoFilmDone = 0,
  kStereoFilmNotAFilm = 1,     // no container FFmpeg knows
  kStereoFilmNoVideo = 2,      // a container without a video stream
  kStereoFilmCorrupt = 3,      // demuxing or decoding failed, at AtSeconds
  kStereoFilmUnsupported = 4,  // a codec or form this build cannot decode
  kStereoFilmWriteFailed = 5,  // an output could not be written; Errno says why
  kStereoFilmStopped = 6,      // a callback asked to stop
  kStereoFilmFailed = 7,       // anything else; Detail says what
};

struct TStereoFilmFailure {
  int Outcome;       // TStereoFilmOutcome
  double AtSeconds;  // the input's time where it went wrong; < 0: none
  int Errno;         // for kStereoFilmWriteFailed, 0 where unknown
  int Fd;            // for kStereoFilmWriteFailed, the output's descriptor; -1 otherwise
  char Detail[256];  // FFmpeg's own words, NUL-terminated, maybe empty
};

// What the caller needs to know before the split: the first video stream's
// size as shown (after rotation), its frame count (0 when the container does
// not tell) and its duration in seconds (0 when unknown).
struct TStereoFilmInfo {
  int Width, Height;
  std::int64_t Frames;
  double Seconds;
};

struct TStereoFilmOutput {
  int Fd;         // written and seeked by the module, never closed by it
  int Container;  // TStereoFilmContainer
};

// --colour: called for each frame in presentation order, one call at a time,
// with the frame as width x height pixels of blue, green, red, top row
// first. Fills `left` and `right` (each width x height x 3, the same form)
// with the colour views; `cut` is non-zero for the first frame and where the
// module saw a new scene start, so that nothing is carried across it.
// Returns 0 to go on.
struct TStereoFilmColour {
  int (*Recover)(void* context, const std::uint8_t* bgr, int width, int height, std::uint8_t* left,
                 std::uint8_t* right, int cut);
  void* Context;
};

struct TStereoFilmRequest {
  int InputFd;                      // read and seeked by the module, never closed by it
  int Layout;                       // TStereoFilmLayout
  int Flip;                         // non-zero: the right view goes where the left would
  int LeftGrey, RightGrey;          // each view's grey channel: 0 blue, 1 green, 2 red
  TStereoFilmOutput Outputs[2];     // left then right; a pair layout uses [0] only
  int Codec;                        // TStereoFilmCodec
  int Crf;                          // x264's constant rate factor, 0 .. 51
  int Threads;                      // cores the pipeline may use, at least 1
  const TStereoFilmColour* Colour;  // null: grey views
  // Called after each frame written; `total` is 0 when unknown. Returns 0 to
  // go on, anything else to stop with kStereoFilmStopped.
  int (*Progress)(void* context, std::int64_t done, std::int64_t total);
  void* ProgressContext;
};

// A look at the film's frames before the split (--anaglyph auto): each in
// presentation order, as TStereoFilmColour has them, from the film's start,
// until `look` returns non-zero or the film ends.
using TStereoFilmLook = int (*)(void* context, const std::uint8_t* bgr, int width, int height);

// All return kStereoFilmDone or fill `failure` and return its Outcome.
using TStereoProbeFilm = int (*)(int fd, TStereoFilmInfo* info, TStereoFilmFailure* failure);
using TStereoSplitFilm = int (*)(const TStereoFilmRequest* request, TStereoFilmFailure* failure);
using TStereoLookAtFilm = int (*)(int fd, TStereoFilmLook look, void* context,
                                  TStereoFilmFailure* failure);
}

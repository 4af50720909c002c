#pragma once
// The colour pair of each frame of a film. Recovering every frame afresh
// costs a full match per frame and lets the lost channels flicker, since
// noise moves the matches. So the match and its fill are kept from frame to
// frame: a still scene, or one the camera pans slowly across, reuses them
// (moved by the pan) and only the final row pass runs; where the frame
// changed beyond noise, or at a cut, the views are matched again.
//
// Plain types only, so that callers need no OpenCV.

#include <cstdint>
#include <memory>

#include "frames/scheme.h"

namespace colour {

// What a frame's recovery did, for tests and figures.
enum class TFilmStep {
  Fresh,      // matched with nothing carried over: the first frame, a cut
  Carried,    // the last match reused, moved by the pan
  Rematched,  // matched again; the lost channels eased in where the frame held still
  Grey,       // a grey frame: both views are the frame
};

class TFilmColour {
 public:
  // Throws std::invalid_argument for a size below 1 or a scheme whose views
  // do not share out blue, green and red, std::length_error above kMaxPixels.
  TFilmColour(int width, int height, const frames::TAnaglyphScheme& scheme);
  ~TFilmColour();
  TFilmColour(const TFilmColour&) = delete;
  TFilmColour& operator=(const TFilmColour&) = delete;

  // `bgr`, `left` and `right` are width x height pixels of blue, green, red,
  // top row first. Each view keeps the frame's channels of it, as
  // RecoverColourPair keeps an anaglyph's.
  // `cut`: nothing of the frames before is used.
  TFilmStep Recover(const std::uint8_t* bgr, std::uint8_t* left, std::uint8_t* right, bool cut);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace colour

#pragma once
// --colour: the full-colour pair recovered from the anaglyph, written
// through the same frame writers as the grey frames.

#include <cstdint>
#include <string>

#include "formats/row_encoder.h"
#include "frames/scheme.h"
#include "graphics/rows.h"

namespace cli {

// Empty when the colour module loads; otherwise what the dynamic loader
// said about it.
std::string ColourModuleError();

// What SplitColourRows holds beside the source's own: the picture, the
// module's copy of it and both views at 3 bytes a pixel each, erring high,
// and the working copy that matching runs on, which has a bounded size.
std::uint64_t ColourHeldBytes(const graphics::TRowPicture& picture);

// Reads the whole picture, recovers both colour views of `scheme` and hands
// their rows to the sinks as blue, green, red and a fourth byte 0: `left`
// gets the left view and `right` the right one, or the other way round with
// `flip`. For every row the left sink's comes first. Both sinks are
// finished at the end. `depth`, unless null, is a 16-bit grey encoder of the
// picture's size that gets the left view's disparity map (colour/module.h),
// of the left view whatever `flip` says, and is finished too.
void SplitColourRows(graphics::TRowSource& source, graphics::TFrameSink& left,
                     graphics::TFrameSink& right, bool flip, const frames::TAnaglyphScheme& scheme,
                     formats::TRowEncoder* depth = nullptr);

// A film's colour views frame by frame through the module's film entries,
// which keep the last match across frames of one scene. Opened on the first
// frame and again when the size changes, which is then a cut.
class TFilmColour {
 public:
  explicit TFilmColour(const frames::TAnaglyphScheme& scheme) : scheme_(scheme) {}
  ~TFilmColour();
  TFilmColour(const TFilmColour&) = delete;
  TFilmColour& operator=(const TFilmColour&) = delete;

  // `bgr` is width x height pixels of blue, green, red; `left` and `right`,
  // of the same form, receive the views. `cut`: a new scene starts here.
  void Recover(const std::uint8_t* bgr, int width, int height, std::uint8_t* left,
               std::uint8_t* right, bool cut);

 private:
  frames::TAnaglyphScheme scheme_;
  void* state_ = nullptr;
  int width_ = 0, height_ = 0;
};

}  // namespace cli

#pragma once
// The work of the window's commands on pictures, shared by the viewer and the
// batch tool. Nothing here knows of dialogs or widgets.

#include <string>

#include "frames/frames.h"
#include "graphics/bitmap.h"
#include "graphics/picture.h"

namespace stereo {

// The frame's pixels as the grey passes see them: rows through ScanLine, so
// the first write gives a shared frame its own copy.
frames::PixelBuffer32 FrameBuffer(graphics::TBitmap& frame);

// The split of a loaded picture: `right` takes `left`'s bitmap, both are
// widened to 32 bits, left grey from red, right grey from blue. The left
// frame is finished before the right one is widened, so a failure on the
// right leaves a complete left frame.
void SplitFrames(graphics::TBitmap& left, graphics::TBitmap& right);

// Steps after the open dialog: load `fileName` into the left picture, give the
// right picture the same bitmap, widen both to 32 bits, left grey from red,
// right grey from blue. A failed load leaves both pictures as they were.
void SplitAnaglyph(graphics::TPicture& left, graphics::TPicture& right,
                   const std::string& fileName);

// Exchanges the two frames through `swap`; no pixels are copied.
void ExchangeFrames(graphics::TPicture& left, graphics::TPicture& right, graphics::TBitmap& swap);

// Writes the picture's frame to `fileName`; nothing at all without a graphic.
void SaveFrame(const graphics::TPicture& picture, const std::string& fileName);

}  // namespace stereo

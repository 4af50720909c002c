#pragma once
// The batch tool's split without whole frames: each row of the picture goes
// through the grey passes into the two frames' writers as soon as it is
// decoded, so memory does not grow with the picture.

#include "frames/scheme.h"
#include "graphics/rows.h"

namespace stereo {

// Hands every row of `source` to both sinks: `left` gets the left view's
// grey frame of `scheme` and `right` the right view's, or the other way
// round with `flip`, the frames exchanged as Flip Frames does. For every row
// the left sink's comes first. The rows come top row first when either sink
// needs it, in the file's own order otherwise. Both sinks are finished at
// the end.
void SplitRows(graphics::TRowSource& source, graphics::TFrameSink& left,
               graphics::TFrameSink& right, bool flip, const frames::TAnaglyphScheme& scheme);

}  // namespace stereo

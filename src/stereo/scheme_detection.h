#pragma once
// Tells red-cyan, green-magenta and amber-blue anaglyphs apart from their
// pixels: the channels of one eye's view line up with each other, while the
// other eye's channel is shifted against them by the scene's disparity.

#include "frames/scheme.h"
#include "graphics/rows.h"

namespace stereo {

// Reads every row of `source` in `order` into a copy of at most a few
// hundred pixels each way and finds the channel displaced against the other
// two: red for red-cyan, green for green-magenta, blue for amber-blue, each
// with its usual eye order. Nothing when no channel stands apart: a grey or
// flat picture, or one without disparity.
const frames::TNamedScheme* DetectScheme(graphics::TRowSource& source, graphics::TRowOrder order);

}  // namespace stereo

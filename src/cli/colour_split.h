#pragma once
// --colour: the full-colour pair recovered from the anaglyph, written
// through the same frame writers as the grey frames.

#include "frames/scheme.h"
#include "graphics/rows.h"

namespace cli {

// Whether the colour module is there to be loaded.
bool ColourModuleLoads();

// Reads the whole picture, recovers both colour views of `scheme` and hands
// their rows to the sinks as blue, green, red and a fourth byte 0: `left`
// gets the left view and `right` the right one, or the other way round with
// `flip`. For every row the left sink's comes first. Both sinks are
// finished at the end.
void SplitColourRows(graphics::TRowSource& source, graphics::TFrameSink& left,
                     graphics::TFrameSink& right, bool flip, const frames::TAnaglyphScheme& scheme);

}  // namespace cli

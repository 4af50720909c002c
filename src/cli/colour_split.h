#pragma once
// --colour: the full-colour pair recovered from the anaglyph, written
// through the same frame writers as the grey frames.

#include <string>

#include "graphics/rows.h"

namespace cli {

// Empty when the colour module loads; otherwise what the dynamic loader
// said about it.
std::string ColourModuleError();

// Reads the whole picture, recovers both colour views and hands their rows
// to the sinks as blue, green, red and a fourth byte 0: `left` gets the left
// view and `right` the right one, or the other way round with `flip`. For
// every row the left sink's comes first. Both sinks are finished at the end.
void SplitColourRows(graphics::TRowSource& source, graphics::TFrameSink& left,
                     graphics::TFrameSink& right, bool flip);

}  // namespace cli

#pragma once
// Pictures as the colour tests make them from others.

#include "colour/colour.h"

namespace colour_tests {

// The picture as a JPEG with 4:2:0 chroma keeps it: luma per pixel, the two
// chroma planes averaged over 2 x 2 blocks (no quantisation).
colour::TImage ChromaHalved(const colour::TImage& image);

}  // namespace colour_tests

#pragma once
// Stretched drawing of a 32-bit bitmap by sampling whole rows and columns,
// without smoothing. Worked out afresh on every call; nothing is cached.

#include <cstddef>
#include <cstdint>

#include "graphics/bitmap.h"

namespace graphics {

// Fills a width x height block of 32-bit pixels (rows `stride` bytes apart)
// with `source` scaled to it, width and height independently. The fourth
// byte of every pixel is set to 0xFF so the block can be shown as opaque.
void StretchDraw(const TBitmap& source, std::uint8_t* target, int width, int height,
                 std::ptrdiff_t stride);

}  // namespace graphics

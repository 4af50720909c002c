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

// The column (or row) of a `sourceSize` picture that target pixel `target`
// of `targetSize` shows: the centre of the target pixel mapped back, so a 2x
// enlargement repeats every pixel twice.
int StretchSourceIndex(int target, int targetSize, int sourceSize);

// `count` target pixels of one source row, pixel x from column columns[x],
// each with its fourth byte set to 0xFF.
void StretchSampleRow(const std::uint8_t* source, const int* columns, std::uint8_t* target,
                      int count);

}  // namespace graphics

#pragma once
// PNG files on libpng's row interface: every colour type and bit depth,
// palettes with tRNS, Adam7 interlacing. libpng's own transforms bring the
// rows to 8-bit grey, palette indices or RGB: 16-bit samples keep their top
// 8 bits (png_set_strip_16), grey below 8 bits is spread over 0 to 255,
// alpha and tRNS are dropped (the stored colour counts, nothing is
// composited), no gamma is applied. Our loop then widens them to B, G, R, 0
// (a palette index past the palette's end is black, as in libpng's own
// expansion). An eXIf chunk before the
// pixel data gives the orientation.
//
// What is held: a non-interlaced file streams row by row (libpng's own row
// and zlib window, one row of ours). An interlaced one is held whole in its
// compact form until the last pass: 1 byte a pixel for grey and palette
// pictures, 3 for colour.
//
// Every error of libpng (a bad CRC of a critical chunk, a bad zlib stream, a
// cut file, a missing IEND) fails the file; its warnings are dropped and
// nothing is printed.

#include <memory>

#include "formats/input.h"
#include "formats/metadata.h"
#include "graphics/rows.h"

namespace formats {

// `metadata`, when given, receives the eXIf and iCCP chunks before the pixels.
std::unique_ptr<graphics::TRowSource> OpenPngRows(std::unique_ptr<TInput> input,
                                                  TMetadata* metadata = nullptr);

}  // namespace formats

#pragma once
// The Windows bitmap reader. Three stages: the file header; the info header,
// masks and colour table, judged twice (ValidateHeader: the fields that say
// how much more to read, before reading on; ValidateLayout: whether a bitmap
// can be made of it all, before anything is allocated for the pixels); then
// the pixel data through one decoder per layout. Every layout lands as 32-bit
// rows in the bitmap's own storage.

#include <memory>

#include "graphics/bitmap.h"
#include "graphics/rows.h"
#include "graphics/stream.h"

namespace graphics {

// Reads a whole bitmap file from the stream's position into `bitmap`.
// A stream with no bytes gives an empty bitmap. Failures:
//   EReadError     the file ends inside its file header, info header, masks or colour table
//   EInvalidGraphic no "BM", planes not 1, a layout outside the list, a picture too large
//   EOutOfMemory   the pixels cannot be allocated
void ReadBitmapFile(TStream& stream, TBitmap& bitmap);

// The same reader as a row source, for sinks that take the picture a row at
// a time. Reads and validates the headers now, with the failures above;
// a stream of no bytes gives a source of no rows. The stream must outlive
// the source. Nothing of the pixels is allocated until ReadRows.
std::unique_ptr<TRowSource> OpenBitmapRows(TStream& stream);

// The rows of an empty picture: none. What a 0-byte file gives, and what an
// icon or a metafile leaves in the frames.
std::unique_ptr<TRowSource> EmptyRows();

}  // namespace graphics

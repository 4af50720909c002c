#pragma once
// The Windows bitmap writer: a 40-byte info header, 32 bits a pixel, the
// frame's colour table, and the rows in one piece from the frame's storage.

#include <string>

#include "graphics/bitmap.h"

namespace graphics {

// The 54-byte headers plus colour table, as they precede the pixel rows.
std::string BitmapFileHeaders(const TBitmap& bitmap);

// Replaces `fileName` with the bitmap's file; an empty bitmap gives a file of
// zero length. EFCreateError when the file cannot be made, EWriteError when a
// write stores fewer bytes; an existing file is left as it was on any failure.
void WriteBitmapFile(const TBitmap& bitmap, const std::string& fileName);

}  // namespace graphics

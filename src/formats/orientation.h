#pragma once
// EXIF orientation: where a camera says the picture's top is. Frames are
// split upright, as every photo viewer shows the picture.

#include <cstdint>
#include <memory>
#include <span>

#include "graphics/rows.h"

namespace formats {

// The Orientation (0x0112) of IFD0 in TIFF-structured bytes ("II*\0" or
// "MM\0*" first), 1 to 8. Absent, out of range or unreadable is 1: a broken
// EXIF block never costs the picture.
int OrientationFromTiffBytes(std::span<const std::uint8_t> tiff);
// The same for a JPEG APP1 segment's payload, "Exif\0\0" first.
int OrientationFromExifSegment(std::span<const std::uint8_t> app1);
// The same for TIFF bytes with or without "Exif\0\0" before them: WebP's
// EXIF chunk holds the bare TIFF bytes, yet some writers copy JPEG's APP1.
int OrientationFromExifChunk(std::span<const std::uint8_t> chunk);

// `decoder` as the viewer shows it under `orientation`. Which forms hold
// what:
//   1, 2 (mirrored)           rows pass straight through, nothing held;
//   3, 4 (rows flipped)       in Stored order the rows go out bottom-up, as
//                             they come, nothing held; TopDown holds the
//                             picture at 3 bytes a pixel;
//   5 to 8 (axes exchanged)   hold the picture at 3 bytes a pixel, for any
//                             order: the first output row needs a pixel of
//                             every input row.
std::unique_ptr<graphics::TRowSource> Oriented(std::unique_ptr<graphics::TRowSource> decoder,
                                               int orientation);

}  // namespace formats

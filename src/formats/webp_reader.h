#pragma once
// WebP files on libwebp: lossy (with or without alpha) and lossless; of an
// animation, the first frame, placed on its canvas as stored (the canvas
// outside the frame is black, nothing is blended). Alpha is ignored: the
// stored colour counts.
//
// What is held: libwebp decodes a whole picture at once, so the file is read
// whole (at most kWebpMaxFileBytes) and the canvas is held at 3 bytes a
// pixel, then handed out row by row.
//
// The EXIF chunk's orientation is applied, as for the other formats. The
// chunk holds the TIFF bytes themselves; some writers put JPEG's
// "Exif\0\0" before them, and either form is read.

#include <cstdint>
#include <memory>

#include "formats/input.h"
#include "formats/metadata.h"
#include "graphics/rows.h"

namespace formats {

// A lossless picture at WebP's largest size, 16383 x 16383, stays below this.
inline constexpr std::uint64_t kWebpMaxFileBytes = std::uint64_t{1} << 30;

// `metadata`, when given, receives the EXIF and ICCP chunks.
std::unique_ptr<graphics::TRowSource> OpenWebpRows(std::unique_ptr<TInput> input,
                                                   TMetadata* metadata = nullptr);

}  // namespace formats

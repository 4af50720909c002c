#pragma once
// TIFF on libtiff: 8-bit grey or RGB, Deflate with the horizontal predictor,
// in strips of a few rows, each compressed on the shared cores by the PNG
// writer's engine (formats/deflate_pieces.h) and filed by libtiff as it is.

#include <cstddef>
#include <memory>

#include "formats/metadata.h"
#include "formats/row_encoder.h"

namespace formats {

// A strip's rows come to about this many bytes, and at least one row: near
// it Deflate has seen enough to compress well, and memory stays flat.
inline constexpr std::size_t kTiffStripBytes = std::size_t{128} << 10;

// Of `metadata`'s EXIF block, the camera (Make, Model) and DateTime become
// the picture's own tags and DateTimeOriginal its Exif IFD's; the profile
// becomes the ICC tag.
std::unique_ptr<TRowEncoder> MakeTiffEncoder(int fd, const TEncoderShape& shape,
                                             const TMetadata& metadata = {});

}  // namespace formats

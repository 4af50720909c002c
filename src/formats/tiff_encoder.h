#pragma once
// TIFF on libtiff: 8-bit grey or RGB, Deflate with the horizontal predictor,
// in strips of a few rows, each compressed whole as it fills.

#include <memory>

#include "formats/metadata.h"
#include "formats/row_encoder.h"

namespace formats {

// Of `metadata`'s EXIF block, the camera (Make, Model) and DateTime become
// the picture's own tags and DateTimeOriginal its Exif IFD's; the profile
// becomes the ICC tag.
std::unique_ptr<TRowEncoder> MakeTiffEncoder(int fd, const TEncoderShape& shape,
                                             const TMetadata& metadata = {});

}  // namespace formats

#pragma once
// PNG on libpng, at its default settings but for zlib's run-length strategy
// (the reason is beside the call): 8-bit grey or 8-bit RGB, or 16-bit grey
// for a depth map; not interlaced, written row by row.

#include <memory>

#include "formats/metadata.h"
#include "formats/row_encoder.h"

namespace formats {

// `metadata`'s EXIF block goes into an eXIf chunk, its profile into iCCP.
std::unique_ptr<TRowEncoder> MakePngEncoder(int fd, const TEncoderShape& shape,
                                            const TMetadata& metadata = {});

}  // namespace formats

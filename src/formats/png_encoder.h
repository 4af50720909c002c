#pragma once
// PNG on libpng, at its default settings but for zlib's run-length strategy
// (the reason is beside the call): 8-bit grey or 8-bit RGB, not interlaced,
// written row by row.

#include <memory>

#include "formats/row_encoder.h"

namespace formats {

std::unique_ptr<TRowEncoder> MakePngEncoder(int fd, const TEncoderShape& shape);

}  // namespace formats

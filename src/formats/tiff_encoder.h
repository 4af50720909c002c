#pragma once
// TIFF on libtiff: 8-bit grey or RGB, Deflate with the horizontal predictor,
// in strips of a few rows, each compressed on the shared cores by the PNG
// writer's engine (formats/deflate_pieces.h) and filed by libtiff as it is.

#include <cstddef>
#include <memory>

#include "formats/row_encoder.h"

namespace formats {

// A strip's rows come to about this many bytes, and at least one row: near
// it Deflate has seen enough to compress well, and memory stays flat.
inline constexpr std::size_t kTiffStripBytes = std::size_t{128} << 10;

std::unique_ptr<TRowEncoder> MakeTiffEncoder(int fd, const TEncoderShape& shape);

}  // namespace formats

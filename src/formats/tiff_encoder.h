#pragma once
// TIFF on libtiff: 8-bit grey or RGB, Deflate with the horizontal predictor,
// in strips of a few rows, each compressed on the shared cores by the PNG
// writer's engine (formats/deflate_pieces.h) and filed by libtiff as it is.

#include <memory>

#include "formats/row_encoder.h"

namespace formats {

std::unique_ptr<TRowEncoder> MakeTiffEncoder(int fd, const TEncoderShape& shape);

}  // namespace formats

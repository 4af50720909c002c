#pragma once
// PNG of 8-bit grey or 8-bit RGB, not interlaced: rows filtered as libpng
// filters them and deflated in pieces on the shared cores
// (formats/deflate_pieces.h), one IDAT chunk a piece, written in order.

#include <memory>

#include "formats/row_encoder.h"

namespace formats {

std::unique_ptr<TRowEncoder> MakePngEncoder(int fd, const TEncoderShape& shape);

}  // namespace formats

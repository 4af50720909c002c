#pragma once
// PNG of 8-bit grey or 8-bit RGB, or 16-bit grey for a depth map, not
// interlaced: rows filtered as libpng
// filters them and deflated in pieces on the shared cores
// (formats/deflate_pieces.h), one IDAT chunk a piece, written in order.

#include <cstddef>
#include <memory>

#include "formats/metadata.h"
#include "formats/row_encoder.h"

namespace formats {

// Rows of about this many bytes make a piece: a few milliseconds of work,
// long enough that handing it over costs nothing beside it.
inline constexpr std::size_t kPngPieceBytes = std::size_t{256} << 10;

// `metadata`'s EXIF block goes into an eXIf chunk, its profile into iCCP.
std::unique_ptr<TRowEncoder> MakePngEncoder(int fd, const TEncoderShape& shape,
                                            const TMetadata& metadata = {});

}  // namespace formats

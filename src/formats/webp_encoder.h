#pragma once
// WebP on libwebp: lossy (VP8 on libwebp's photo preset at a quality) or
// lossless (VP8L), grey as red = green = blue. libwebp's encoder takes a
// whole picture, so this one holds every row in libwebp's own ARGB picture
// until the last is in, and encodes it on Finish.

#include <cstdint>
#include <memory>

#include "formats/metadata.h"
#include "formats/row_encoder.h"

namespace formats {

// The bitstream's 14-bit sizes: 16383 x 16383 pixels at most.
inline constexpr int kWebpMaxDimension = 16383;

struct TWebpSettings {
  int Quality = 95;  // 1 to 100, lossy only
  bool Lossless = false;
  TMetadata Metadata;  // EXIF and ICC chunks to carry, copied: small beside the picture
};

// EUnwritablePicture for a picture larger than WebP holds.
void CheckWebpSize(const TEncoderShape& shape);

// What the encoder holds besides its rows, for the run's memory budget: the
// picture at 4 bytes a pixel and an estimate of libwebp's working memory.
std::uint64_t WebpHeldBytes(const TEncoderShape& shape, bool lossless);

// EUnwritablePicture as CheckWebpSize; EOutOfMemory when the picture
// cannot be held. Finish: EWriteError when the file does not take the
// bytes (with its errno) or libwebp fails, EOutOfMemory when it runs out.
std::unique_ptr<TRowEncoder> MakeWebpEncoder(int fd, const TEncoderShape& shape,
                                             const TWebpSettings& settings);

}  // namespace formats

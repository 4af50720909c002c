#pragma once
// The Multi-Picture file (CIPA DC-007): two baseline JPEG pictures one after
// the other, the first holding the MP index of both in its APP2 marker.

#include <memory>

#include "formats/writers.h"

namespace formats {

std::unique_ptr<TPairWriter> MakeMpoWriter(int fd, int width, int height,
                                           const TWriteOptions& options);

}  // namespace formats

#pragma once
// The failures of the batch tool's formats, beside the picture library's.

#include "graphics/exceptions.h"

namespace formats {

// The output type asked for cannot hold this picture; known from its size
// alone, before any row is written.
class EUnwritablePicture : public graphics::Exception {
 public:
  using Exception::Exception;
  static EUnwritablePicture TooLargeForJpeg();
  static EUnwritablePicture TooLargeForWebp();
  static EUnwritablePicture Empty();
};

}  // namespace formats

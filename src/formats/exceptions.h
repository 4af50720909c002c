#pragma once
// The failures of the batch tool's formats, beside the picture library's.

#include "graphics/exceptions.h"

namespace formats {

// The frames cannot be held by the output type asked for; known before any
// row is written.
class EOutputTooLarge : public graphics::Exception {
 public:
  using Exception::Exception;
  static EOutputTooLarge Jpeg();
};

}  // namespace formats

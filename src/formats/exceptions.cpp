/*
 * Builds the exceptions for pictures an output type cannot hold, each a message without arguments;
 * throwing them is left to the caller.
 */
#include "formats/exceptions.h"

#include "formats/messages.h"

namespace formats {

EUnwritablePicture EUnwritablePicture::TooLargeForJpeg() {
  return EUnwritablePicture({&messages::kJpegTooLarge, {}});
}
EUnwritablePicture EUnwritablePicture::TooLargeForWebp() {
  return EUnwritablePicture({&messages::kWebpTooLarge, {}});
}
EUnwritablePicture EUnwritablePicture::Empty() {
  return EUnwritablePicture({&messages::kEmptyPicture, {}});
}

}  // namespace formats

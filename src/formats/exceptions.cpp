#include "formats/exceptions.h"

#include "formats/messages.h"

namespace formats {

EOutputTooLarge EOutputTooLarge::Jpeg() { return EOutputTooLarge(messages::kJpegTooLarge); }

}  // namespace formats

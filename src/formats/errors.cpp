/*
 * Turns a reader's failure into an exception carrying the format's name, and refuses impossible
 * picture sizes through the same throwers.
 */
#include "formats/errors.h"

#include <climits>
#include <cstdint>

#include "graphics/limits.h"

namespace formats {

EPictureFormat::EPictureFormat(const messages::TMessageId& id, const std::string& format)
    : graphics::EInvalidGraphic({&id, {format}}) {}

void ThrowUnknownFormat() { throw EPictureFormat(messages::kUnknownFormat, ""); }
void ThrowTruncated(const char* format) { throw EPictureFormat(messages::kTruncated, format); }
void ThrowCorrupt(const char* format) { throw EPictureFormat(messages::kCorrupt, format); }
void ThrowTooLarge(const char* format) { throw EPictureFormat(messages::kTooLarge, format); }
void ThrowUnsupported(const char* format) { throw EPictureFormat(messages::kUnsupported, format); }

void CheckPictureSize(const char* format, std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) ThrowCorrupt(format);
  // The zero test above must come first, as height divides here. The quotient rounds down: with a
  // limit of 100 and height 30, width 3 passes and 4 does not.
  if (width > INT_MAX || height > INT_MAX || width > graphics::limits::kMaxPixels / height) {
    ThrowTooLarge(format);
  }
}

}  // namespace formats

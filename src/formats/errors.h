#pragma once
// The readers' failures: EInvalidGraphic, as the picture library's own
// readers throw, their messages filled with the format's name.

#include <cstdint>
#include <string>

#include "formats/messages.h"
#include "graphics/exceptions.h"

namespace formats {

class EPictureFormat : public graphics::EInvalidGraphic {
 public:
  // `format` replaces the %s of the text, if it has one.
  EPictureFormat(const messages::TMessageId& id, const std::string& format);
};

[[noreturn]] void ThrowUnknownFormat();
[[noreturn]] void ThrowTruncated(const char* format);
[[noreturn]] void ThrowCorrupt(const char* format);
[[noreturn]] void ThrowTooLarge(const char* format);
[[noreturn]] void ThrowUnsupported(const char* format);

// Refuses a picture beyond int or beyond the pixel limit before anything of
// it is allocated.
void CheckPictureSize(const char* format, std::uint64_t width, std::uint64_t height);

}  // namespace formats

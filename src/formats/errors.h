#pragma once
// The readers' failures: EInvalidGraphic, as the picture library's own
// readers throw, with the English text kept beside the German message so the
// batch tool can speak either.

#include <cstdint>
#include <string>

#include "formats/messages.h"
#include "graphics/exceptions.h"

namespace formats {

class EPictureFormat : public graphics::EInvalidGraphic {
 public:
  // `format` replaces the %s of the text, if it has one.
  EPictureFormat(const messages::TText& text, const std::string& format);
  const std::string& English() const { return english_; }

 private:
  std::string english_;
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

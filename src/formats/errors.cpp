#include "formats/errors.h"

#include <climits>
#include <cstdint>

#include "graphics/limits.h"

namespace formats {
namespace {

std::string Substitute(const char* pattern, const std::string& value) {
  std::string text = pattern;
  const auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

EPictureFormat::EPictureFormat(const messages::TText& text, const std::string& format)
    : graphics::EInvalidGraphic(Substitute(text.German, format)),
      english_(Substitute(text.English, format)) {}

void ThrowUnknownFormat() { throw EPictureFormat(messages::kUnknownFormat, ""); }
void ThrowTruncated(const char* format) { throw EPictureFormat(messages::kTruncated, format); }
void ThrowCorrupt(const char* format) { throw EPictureFormat(messages::kCorrupt, format); }
void ThrowTooLarge(const char* format) { throw EPictureFormat(messages::kTooLarge, format); }
void ThrowUnsupported(const char* format) { throw EPictureFormat(messages::kUnsupported, format); }

void CheckPictureSize(const char* format, std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) ThrowCorrupt(format);
  if (width > INT_MAX || height > INT_MAX || width > graphics::limits::kMaxPixels / height) {
    ThrowTooLarge(format);
  }
}

}  // namespace formats

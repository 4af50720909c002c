#include "graphics/exceptions.h"

#include "graphics/messages.h"

namespace graphics {

std::string FillPlaceholder(const char* pattern, const std::string& value) {
  std::string text = pattern;
  const auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

namespace {

// %d first, then %s, so that a '%' inside the system's text is kept as it is.
std::string Win32Text(int code, const std::string& systemText) {
  std::string text = messages::kWin32Error;
  text.replace(text.find("%d"), 2, std::to_string(code));
  text.replace(text.find("%s"), 2, systemText);
  return text;
}

}  // namespace

EInvalidGraphic EInvalidGraphic::UnknownExtension(const std::string& extension) {
  return EInvalidGraphic(FillPlaceholder(messages::kUnknownExtension, extension));
}
EInvalidGraphic EInvalidGraphic::InvalidBitmap() {
  return EInvalidGraphic(messages::kInvalidBitmap);
}
EInvalidGraphic EInvalidGraphic::InvalidIcon() { return EInvalidGraphic(messages::kInvalidIcon); }
EInvalidGraphic EInvalidGraphic::InvalidMetafile() {
  return EInvalidGraphic(messages::kInvalidMetafile);
}

EFOpenError::EFOpenError(const std::string& fileName)
    : Exception(FillPlaceholder(messages::kCannotOpen, fileName)) {}
EFCreateError::EFCreateError(const std::string& fileName)
    : Exception(FillPlaceholder(messages::kCannotCreate, fileName)) {}
EReadError::EReadError() : Exception(messages::kReadError) {}
EWriteError::EWriteError() : Exception(messages::kWriteError) {}

EWin32Error::EWin32Error(int code, const std::string& systemText)
    : Exception(Win32Text(code, systemText)) {}

EOutOfResources::EOutOfResources(const std::string& systemText)
    : Exception(systemText.empty() ? std::string(messages::kOutOfResources) : systemText) {}
EOutOfMemory::EOutOfMemory() : Exception(messages::kOutOfMemory) {}

std::string WithFullStop(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    return message + ".";
  }
  return message;
}

}  // namespace graphics

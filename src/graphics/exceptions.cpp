/*
 * Turns each kind of failure into a message id with its arguments and, for file errors, the errno.
 * The constructors pass that value to the common base, which renders the German text once for
 * what() and keeps the value for front ends that word it themselves. Choices between two messages
 * are made here, by whether a name or system text is empty.
 */
#include "graphics/exceptions.h"

#include <utility>

#include "graphics/messages.h"

namespace graphics {

// The base is initialised before message_, so the text is rendered while `message` is still whole;
// only then is it moved.
Exception::Exception(TMessage message)
    : std::runtime_error(GermanText(message)), message_(std::move(message)) {}

EInvalidGraphic EInvalidGraphic::UnknownExtension(const std::string& extension) {
  return EInvalidGraphic({&messages::kUnknownExtension, {extension}});
}
EInvalidGraphic EInvalidGraphic::InvalidBitmap() {
  return EInvalidGraphic({&messages::kInvalidBitmap, {}});
}
EInvalidGraphic EInvalidGraphic::InvalidIcon() {
  return EInvalidGraphic({&messages::kInvalidIcon, {}});
}
EInvalidGraphic EInvalidGraphic::InvalidMetafile() {
  return EInvalidGraphic({&messages::kInvalidMetafile, {}});
}

EFOpenError::EFOpenError(const std::string& fileName, int osError)
    : Exception({&messages::kCannotOpen, {fileName}, osError}) {}
EFCreateError::EFCreateError(const std::string& fileName, int osError)
    : Exception({&messages::kCannotCreate, {fileName}, osError}) {}
EReadError::EReadError(int osError) : Exception({&messages::kReadError, {}, osError}) {}
EWriteError::EWriteError() : Exception({&messages::kWriteError, {}}) {}
EWriteError::EWriteError(const std::string& fileName, int osError)
    : Exception(fileName.empty() ? TMessage{&messages::kWriteError, {}, osError}
                                 : TMessage{&messages::kWriteErrorInFile, {fileName}, osError}) {}
// Ids are compared by address, so this holds only for errors built with a non-empty name.
bool EWriteError::NamesFile() const { return Value().Id == &messages::kWriteErrorInFile; }

// The code is formatted here, so a '%' inside the system's text is kept as it is.
EWin32Error::EWin32Error(int code, const std::string& systemText)
    : Exception({&messages::kWin32Error, {std::to_string(code), systemText}}) {}

EOutOfResources::EOutOfResources(const std::string& systemText)
    : Exception(systemText.empty() ? TMessage{&messages::kOutOfResources, {}}
                                   : TMessage{&messages::kSystemText, {systemText}}) {}
EOutOfMemory::EOutOfMemory() : Exception({&messages::kOutOfMemory, {}}) {}

std::string WithFullStop(const std::string& message) {
  // Compared as unsigned, so the bytes of non-ASCII letters also sort after '.'. "Fehler" gains a
  // stop, while "Fehler." and "(Fehler)" stay as they are.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    return message + ".";
  }
  return message;
}

}  // namespace graphics

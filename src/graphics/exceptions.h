#pragma once
// The failures of the picture library. Each carries its German message;
// they are caught only by the front ends' error reporting.

#include <stdexcept>
#include <string>

namespace graphics {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
  static EInvalidGraphic UnknownExtension(const std::string& extension);
  static EInvalidGraphic InvalidBitmap();
  static EInvalidGraphic InvalidIcon();
  static EInvalidGraphic InvalidMetafile();
};

class EFOpenError : public Exception {
 public:
  explicit EFOpenError(const std::string& fileName);
};

class EFCreateError : public Exception {
 public:
  explicit EFCreateError(const std::string& fileName);
};

class EReadError : public Exception {
 public:
  EReadError();
};

class EWriteError : public Exception {
 public:
  EWriteError();
};

// Nothing here raises EWin32Error or EOutOfResources: the platform failures
// they stand for (a system error code behind a bitmap, graphics resources run
// out) have no counterpart on Linux. They stay as part of the failure set the
// error reporting shows, each with its text.
class EWin32Error : public Exception {
 public:
  EWin32Error(int code, const std::string& systemText);
};

class EOutOfResources : public Exception {
 public:
  // An empty system text gives the library's own "resources exhausted" text.
  explicit EOutOfResources(const std::string& systemText = {});
};

class EOutOfMemory : public Exception {
 public:
  EOutOfMemory();
};

// The pattern with its first %s replaced by value, or the pattern as it is
// when it has none; the batch tool's readers fill their messages with it too.
std::string FillPlaceholder(const char* pattern, const std::string& value);

// The text an error box or the batch tool shows for a message: a full stop is
// appended when the message is not empty and its last byte sorts after '.'.
std::string WithFullStop(const std::string& message);

}  // namespace graphics

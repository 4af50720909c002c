#pragma once
// The failures of the picture library. Each carries its message as a value
// (graphics/message.h) and, as what(), its German text; they are caught only
// by the front ends' error reporting.

#include <stdexcept>
#include <string>

#include "graphics/message.h"

namespace graphics {

class Exception : public std::runtime_error {
 public:
  explicit Exception(TMessage message);
  // The German text, as the window shows it.
  std::string Message() const { return what(); }
  const TMessage& Value() const { return message_; }

 private:
  TMessage message_;
};

class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
  static EInvalidGraphic UnknownExtension(const std::string& extension);
  static EInvalidGraphic InvalidBitmap();
  static EInvalidGraphic InvalidIcon();
  static EInvalidGraphic InvalidMetafile();
};

// `osError`: the errno that says why, 0 when the system gave none.
class EFOpenError : public Exception {
 public:
  explicit EFOpenError(const std::string& fileName, int osError = 0);
};

class EFCreateError : public Exception {
 public:
  explicit EFCreateError(const std::string& fileName, int osError = 0);
};

class EReadError : public Exception {
 public:
  explicit EReadError(int osError = 0);
};

// A writer that knows only a descriptor gives no name (empty), and the
// file is named further up; the German text is the design's either way.
class EWriteError : public Exception {
 public:
  EWriteError();
  explicit EWriteError(const std::string& fileName, int osError = 0);
  bool NamesFile() const;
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

// The text an error box or the batch tool shows for a message: a full stop is
// appended when the message is not empty and its last byte sorts after '.'.
std::string WithFullStop(const std::string& message);

}  // namespace graphics

#pragma once
// FFmpeg's byte I/O on a caller's file descriptor: the caller owns the fd
// (it may be a scratch file it commits later), so the module reads and
// writes it at offsets of its own and never closes it.

#include <cstdint>

struct AVIOContext;

namespace film {

class TFdIo {
 public:
  // `writing`: the output side, written and seeked (MP4 goes back for its
  // index); otherwise read and seeked.
  TFdIo(int fd, bool writing);
  ~TFdIo();
  TFdIo(const TFdIo&) = delete;
  TFdIo& operator=(const TFdIo&) = delete;

  AVIOContext* Context() const { return context_; }
  int Fd() const { return fd_; }
  // The errno of the last failed read or write, 0 when none failed.
  int Errno() const { return errno_; }

 private:
  static int Read(void* opaque, std::uint8_t* buffer, int size);
  static int Write(void* opaque, std::uint8_t* buffer, int size);
  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);

  int fd_;
  std::int64_t position_ = 0;
  int errno_ = 0;
  AVIOContext* context_ = nullptr;
};

}  // namespace film

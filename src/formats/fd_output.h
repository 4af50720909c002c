#pragma once
// An encoder's bytes on their way into an open file descriptor: gathered in
// a fixed buffer so that a library's many small pieces (chunk headers,
// markers) cost one system call per buffer, never a copy of the picture.
// Every failure is the write error of the picture library, with the errno
// of the write that failed; the file is named further up, where it is known.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "graphics/exceptions.h"

namespace formats {

class TFdOutput {
 public:
  // The file is written from its offset 0; the descriptor stays the caller's.
  explicit TFdOutput(int fd);
  TFdOutput(const TFdOutput&) = delete;
  TFdOutput& operator=(const TFdOutput&) = delete;

  // For the libraries' C callbacks: false once a write has failed, and for
  // every call after that. Never throws.
  bool TryAppend(const void* data, std::size_t size) noexcept;
  bool TryFlush() noexcept;

  // EWriteError when the bytes cannot be stored.
  void Append(std::span<const std::uint8_t> bytes);
  void Flush();
  // The write error to throw once a Try call has failed, or once a library
  // reports a failure of its own (then without an OS error).
  graphics::EWriteError Failure() const;

  // Bytes appended so far, buffered or not: the offset of the next one.
  std::uint64_t Position() const { return written_ + used_; }
  bool Failed() const { return failed_; }
  int Fd() const { return fd_; }

 private:
  bool WriteAll(const std::uint8_t* data, std::size_t size) noexcept;

  int fd_;
  bool failed_ = false;
  int error_ = 0;
  std::uint64_t written_ = 0;
  std::size_t used_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
};

// Writes all of `bytes` at `offset` of `fd`: EWriteError when fewer are stored.
void WriteAllAt(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset);

}  // namespace formats

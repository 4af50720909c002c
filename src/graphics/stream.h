#pragma once
// Byte sources for the readers and a sink for the writer. The readers only see
// TStream, so a file and a block of memory (fuzzing, tests) read the same way.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace graphics {

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to `count` bytes; returns how many were read (0 at the end).
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Bytes left from the current position to the end.
  virtual std::uint64_t Remaining() const = 0;
  // Moves the position `count` bytes on, no further than the end.
  virtual void Skip(std::uint64_t count) = 0;
  virtual std::uint64_t Position() const = 0;
  // Moves to `position` from the start, no further than the end: for
  // readers that take rows in another order than the file keeps them.
  virtual void Seek(std::uint64_t position) = 0;

  // Reads exactly `count` bytes or fails with EReadError.
  void ReadBuffer(void* buffer, std::size_t count);
};

// A stream over bytes that someone else owns.
class TMemoryStream final : public TStream {
 public:
  explicit TMemoryStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Read(void* buffer, std::size_t count) override;
  std::uint64_t Remaining() const override { return bytes_.size() - position_; }
  void Skip(std::uint64_t count) override;
  std::uint64_t Position() const override { return position_; }
  void Seek(std::uint64_t position) override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// A regular file opened for reading and held under a shared advisory lock
// while it is read: a file another process holds locked for writing is
// refused (EFOpenError), as is anything that is not a regular file.
class TFileStream final : public TStream {
 public:
  explicit TFileStream(const std::string& fileName);
  // Adopts `fd`, an open regular file (a scratch file, say), read from its
  // start and closed with the stream, also when it is refused: anything else
  // is EFOpenError naming `shownName`. No lock: nobody else has the file.
  TFileStream(int fd, const std::string& shownName);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::uint64_t Remaining() const override { return size_ - position_; }
  void Skip(std::uint64_t count) override;
  std::uint64_t Position() const override { return position_; }
  void Seek(std::uint64_t position) override { position_ = std::min(position, size_); }
  // For readers that read at offsets of their own (films): the stream keeps it.
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
};

}  // namespace graphics

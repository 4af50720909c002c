#include "formats/fd_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "graphics/exceptions.h"
#include "graphics/positioned_write.h"

namespace formats {
namespace {

// Large enough that a system call per buffer costs nothing beside the
// encoding, small enough to stay in the cache.
constexpr std::size_t kBufferBytes = std::size_t{256} << 10;

}  // namespace

TFdOutput::TFdOutput(int fd) : fd_(fd), buffer_(new std::uint8_t[kBufferBytes]) {}

bool TFdOutput::WriteAll(const std::uint8_t* data, std::size_t size) noexcept {
  // Positioned writes: the descriptor's own offset is never relied on, so the
  // bytes land where Position() said they would.
  if (!graphics::WriteAllAt(fd_, data, size, written_)) {
    failed_ = true;
    error_ = errno;
    return false;
  }
  written_ += size;
  return true;
}

bool TFdOutput::TryFlush() noexcept {
  if (failed_) return false;
  const std::size_t size = used_;
  used_ = 0;
  return WriteAll(buffer_.get(), size);
}

bool TFdOutput::TryAppend(const void* data, std::size_t size) noexcept {
  if (failed_) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (used_ + size <= kBufferBytes) {
    std::memcpy(buffer_.get() + used_, bytes, size);
    used_ += size;
    return true;
  }
  if (!TryFlush()) return false;
  if (size >= kBufferBytes) return WriteAll(bytes, size);
  std::memcpy(buffer_.get(), bytes, size);
  used_ = size;
  return true;
}

graphics::EWriteError TFdOutput::Failure() const { return graphics::EWriteError({}, error_); }

void TFdOutput::Append(std::span<const std::uint8_t> bytes) {
  if (!TryAppend(bytes.data(), bytes.size())) throw Failure();
}

void TFdOutput::Flush() {
  if (!TryFlush()) throw Failure();
}

void WriteAllAt(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  if (!graphics::WriteAllAt(fd, bytes.data(), bytes.size(), offset)) {
    throw graphics::EWriteError({}, errno);
  }
}

}  // namespace formats

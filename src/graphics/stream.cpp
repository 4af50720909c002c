#include "graphics/stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "graphics/exceptions.h"

namespace graphics {

void TStream::ReadBuffer(void* buffer, std::size_t count) {
  if (Read(buffer, count) != count) throw EReadError();
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  const std::size_t n = std::min<std::size_t>(count, bytes_.size() - position_);
  if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

void TMemoryStream::Skip(std::uint64_t count) {
  position_ += static_cast<std::size_t>(std::min<std::uint64_t>(count, Remaining()));
}

void TMemoryStream::Seek(std::uint64_t position) {
  position_ = static_cast<std::size_t>(std::min<std::uint64_t>(position, bytes_.size()));
}

TFileStream::TFileStream(const std::string& fileName) {
  // O_NONBLOCK keeps a FIFO from hanging the open; anything that is not a
  // regular file is refused before a byte is read. The lock is shared: a
  // writer's exclusive lock keeps us out, other readers do not.
  fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) ||
      ::flock(fd_, LOCK_SH | LOCK_NB) != 0) {
    // A folder opens for reading, and a FIFO or a device has no errno that
    // says why it is refused.
    int error = errno;
    if (fd_ >= 0 && !S_ISREG(info.st_mode)) error = S_ISDIR(info.st_mode) ? EISDIR : 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    throw EFOpenError(fileName, error);
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
}

TFileStream::TFileStream(int fd, const std::string& shownName) : fd_(fd) {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    throw EFOpenError(shownName);
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);  // also drops the lock
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(position_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError(errno);
    if (n == 0) break;  // the file is shorter than it was when opened
    done += static_cast<std::size_t>(n);
    position_ += static_cast<std::uint64_t>(n);
  }
  if (done < count) size_ = position_;
  return done;
}

void TFileStream::Skip(std::uint64_t count) { position_ += std::min(count, Remaining()); }

}  // namespace graphics

#include "formats/input.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "graphics/exceptions.h"

namespace formats {
namespace {

class TMemoryInput final : public TInput {
 public:
  explicit TMemoryInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(count, bytes_.size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, n);
    return n;
  }
  std::span<const std::uint8_t> InMemory() const override { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
};

class TFileInput final : public TInput {
 public:
  explicit TFileInput(const std::string& path) {
    // As the picture library's file stream: O_NONBLOCK keeps a FIFO from
    // hanging the open, and a writer's exclusive lock keeps us out.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) ||
        ::flock(fd_, LOCK_SH | LOCK_NB) != 0) {
      if (fd_ >= 0) ::close(fd_);
      throw graphics::EFOpenError(path);
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
  }
  ~TFileInput() override { ::close(fd_); }
  TFileInput(const TFileInput&) = delete;
  TFileInput& operator=(const TFileInput&) = delete;

  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count && offset + done < size_) {
      const ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw graphics::EReadError();
      if (n == 0) break;  // the file has shrunk since it was opened
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Large enough that a system call costs little against decoding its bytes.
constexpr std::size_t kReadBufferBytes = std::size_t{1} << 16;

}  // namespace

std::unique_ptr<TInput> MemoryInput(std::span<const std::uint8_t> bytes) {
  return std::make_unique<TMemoryInput>(bytes);
}

std::unique_ptr<TInput> FileInput(const std::string& path) {
  return std::make_unique<TFileInput>(path);
}

std::span<const std::uint8_t> WholeInput(TInput& input, std::vector<std::uint8_t>& storage,
                                         std::uint64_t maxBytes, void (*tooLarge)()) {
  if (!input.InMemory().empty()) return input.InMemory();
  const std::uint64_t size = input.Size();
  if (size > maxBytes) tooLarge();
  try {
    storage.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    throw graphics::EOutOfMemory();
  }
  storage.resize(input.ReadAt(0, storage.data(), storage.size()));
  return storage;
}

TSequentialReader::TSequentialReader(TInput& input) : input_(input), memory_(input.InMemory()) {}

std::span<const std::uint8_t> TSequentialReader::Next(std::size_t maxBytes) {
  if (!memory_.empty()) {
    if (position_ >= memory_.size()) return {};
    const std::size_t n = std::min<std::size_t>(maxBytes, memory_.size() - position_);
    const auto piece = memory_.subspan(static_cast<std::size_t>(position_), n);
    position_ += n;
    return piece;
  }
  if (begin_ == end_) {
    if (buffer_.empty()) buffer_.resize(kReadBufferBytes);
    begin_ = 0;
    end_ = input_.ReadAt(position_, buffer_.data(), buffer_.size());
    position_ += end_;
  }
  const std::size_t n = std::min(maxBytes, end_ - begin_);
  const auto piece = std::span<const std::uint8_t>(buffer_.data() + begin_, n);
  begin_ += n;
  return piece;
}

std::size_t TSequentialReader::Read(void* out, std::size_t count) {
  auto* to = static_cast<std::uint8_t*>(out);
  std::size_t done = 0;
  while (done < count) {
    const auto piece = Next(count - done);
    if (piece.empty()) break;
    std::memcpy(to + done, piece.data(), piece.size());
    done += piece.size();
  }
  return done;
}

}  // namespace formats

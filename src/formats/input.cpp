/*
 * Gives decoders one view of bytes in memory or in a file: reads at an offset, the whole input as
 * a block, or pieces from front to back. The block and the piece reader ask InMemory first and
 * hand out views of those bytes without copying. When that is empty they go through ReadAt into
 * storage of their own, which is also how an empty memory block reaches its end.
 */
#include "formats/input.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "graphics/exceptions.h"
#include "graphics/stream.h"

namespace formats {
namespace {

class TMemoryInput final : public TInput {
 public:
  explicit TMemoryInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
    // An offset at or past the end is an ordinary end of input; returning here also keeps the
    // subtraction below from wrapping around.
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(count, bytes_.size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, n);
    return n;
  }
  std::span<const std::uint8_t> InMemory() const override { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
};

// The picture library's own file stream, so that both kinds of reader open,
// lock and refuse files alike.
class TFileInput final : public TInput {
 public:
  // stream_ is declared before size_, so it is already open when asked for its size.
  explicit TFileInput(const std::string& path) : stream_(path), size_(stream_.Remaining()) {}
  TFileInput(int fd, const std::string& shownName)
      : stream_(fd, shownName), size_(stream_.Remaining()) {}

  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
    stream_.Seek(offset);
    return stream_.Read(buffer, count);
  }

 private:
  graphics::TFileStream stream_;
  std::uint64_t size_;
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

std::unique_ptr<TInput> DescriptorInput(int fd, const std::string& shownName) {
  return std::make_unique<TFileInput>(fd, shownName);
}

std::span<const std::uint8_t> WholeInput(TInput& input, std::vector<std::uint8_t>& storage,
                                         std::uint64_t maxBytes, void (*tooLarge)()) {
  if (!input.InMemory().empty()) return input.InMemory();
  const std::uint64_t size = input.Size();
  // tooLarge has to throw: if it returned, the oversized block would be allocated after all.
  if (size > maxBytes) tooLarge();
  try {
    storage.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    throw graphics::EOutOfMemory();
  }
  // Trims the block to what was really read, should the file yield less than its size. The
  // returned span points into storage, which must outlive it unchanged.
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
  // Refills only once everything is handed out, since a refill overwrites the piece returned
  // before. At the end ReadAt gives 0, begin_ and end_ stay equal, and the piece is empty.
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
    // Next may return less than asked without being at the end: with 30 bytes left in the buffer,
    // a read of 100 takes 30, then 70 after a refill. Only an empty piece means the end.
    const auto piece = Next(count - done);
    if (piece.empty()) break;
    std::memcpy(to + done, piece.data(), piece.size());
    done += piece.size();
  }
  return done;
}

}  // namespace formats

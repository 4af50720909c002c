#pragma once
// The bytes a reader decodes: a block of memory (fuzzing, tests) or a
// regular file read in place. Readers that can stream ask for
// pieces at offsets; only WebP takes the whole file at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace formats {

class TInput {
 public:
  virtual ~TInput() = default;
  virtual std::uint64_t Size() const = 0;
  // Copies up to `count` bytes from `offset`; returns how many there were.
  // An I/O failure is EReadError.
  virtual std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) = 0;
  // The whole input when it already lies in memory, else empty.
  virtual std::span<const std::uint8_t> InMemory() const { return {}; }
};

// Over bytes that someone else owns and keeps alive as long as the input.
std::unique_ptr<TInput> MemoryInput(std::span<const std::uint8_t> bytes);

// A regular file, held under a shared advisory lock while it is read, as the
// picture library's own file reader does: anything else is EFOpenError.
std::unique_ptr<TInput> FileInput(const std::string& path);
// An open regular file, adopted and closed with the input (a scratch file
// standard input was spooled to): anything else is EFOpenError naming
// `shownName`.
std::unique_ptr<TInput> DescriptorInput(int fd, const std::string& shownName);

// The whole input as one block: its own bytes when in memory, else read into
// `storage`. Larger than `maxBytes` is `tooLarge()`'s failure.
std::span<const std::uint8_t> WholeInput(TInput& input, std::vector<std::uint8_t>& storage,
                                         std::uint64_t maxBytes, void (*tooLarge)());

// Reads an input front to back through a buffer, so that a decoder's many
// small reads do not each become a system call.
class TSequentialReader {
 public:
  explicit TSequentialReader(TInput& input);
  // The next piece of the input, at most `maxBytes` long (empty at the end).
  // Valid until the next call.
  std::span<const std::uint8_t> Next(std::size_t maxBytes);
  // Copies the next `count` bytes; returns how many there were.
  std::size_t Read(void* out, std::size_t count);

 private:
  TInput& input_;
  std::span<const std::uint8_t> memory_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0, end_ = 0;  // what of buffer_ is not handed out yet
  std::uint64_t position_ = 0;       // of buffer_'s end in the input
};

}  // namespace formats

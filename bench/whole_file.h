#pragma once
// The pieces of the floors: memory got the cheapest way, a file read in one
// go, a frame filled by the plainest loop, bytes written with one write.

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

// Uninitialised memory on a cache-line boundary. A block of 2 MiB or more
// starts on a huge-page boundary and is advised to use huge pages, so that
// touching it first costs as few page faults as this system allows: a floor
// must be the least the work can cost. Exits when memory is refused.
class Block {
 public:
  explicit Block(std::size_t size);
  ~Block();
  Block(Block&& other) noexcept;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  Block& operator=(Block&&) = delete;

  std::uint8_t* Bytes() const { return bytes_; }
  std::uint32_t* Pixels() const { return reinterpret_cast<std::uint32_t*>(bytes_); }
  std::size_t Size() const { return size_; }

 private:
  std::uint8_t* bytes_;
  std::size_t size_;
};

// The whole file, read into a fresh block with as few reads as the system
// allows; exits on failure.
Block ReadWholeFile(const std::string& path);

// Gives every pixel of a width x height 32-bit frame one value; the compiler
// turns this into plain vector stores, as fast as storing to memory gets.
void FillFrame(std::uint32_t* frame, int width, int height, std::uint8_t grey);

// Creates `path` (replacing a file there) and writes `size` bytes with one
// write call; exits on failure.
void WriteOnce(const std::string& path, const void* bytes, std::size_t size);

}  // namespace bench

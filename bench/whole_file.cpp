/*
 * Allocates aligned blocks, moves whole files through raw POSIX calls and fills pixel frames.
 * ReadWholeFile sizes a Block from fstat, reads into it and hands its ownership to the caller.
 * Failed allocations, opens, reads and writes end in Fail, which prints the errno text and exits,
 * so callers get no error to check.
 */
#include "whole_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace bench {
namespace {

constexpr std::size_t kCacheLine = 64;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

[[noreturn]] void Fail(const char* what, const std::string& path) {
  std::perror((std::string(what) + " " + path).c_str());
  std::exit(1);
}

// Needs a nonzero `to`: 65 rounded to 64 is (65 + 63) / 64 * 64 = 128.
std::size_t RoundUp(std::size_t size, std::size_t to) { return (size + to - 1) / to * to; }

}  // namespace

Block::Block(std::size_t size) : size_(size) {
  const std::size_t align = size >= kHugePage ? kHugePage : kCacheLine;
  // The size is kept a multiple of the alignment, as C11 asked of aligned_alloc; size 0 still
  // takes 64 bytes.
  const std::size_t rounded = RoundUp(size == 0 ? 1 : size, align);
  bytes_ = static_cast<std::uint8_t*>(std::aligned_alloc(align, rounded));
  if (bytes_ == nullptr) Fail("allocate", std::to_string(size) + " bytes");
  if (align == kHugePage) ::madvise(bytes_, rounded, MADV_HUGEPAGE);  // a hint; may be refused
}

Block::~Block() { std::free(bytes_); }

Block::Block(Block&& other) noexcept : bytes_(other.bytes_), size_(other.size_) {
  // Without this, both destructors would free the same memory.
  other.bytes_ = nullptr;
  other.size_ = 0;
}

Block ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) Fail("open", path);
  Block file(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < file.Size()) {
    const ssize_t n = ::read(fd, file.Bytes() + done, file.Size() - done);
    if (n <= 0) Fail("read", path);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return file;
}

void FillFrame(std::uint32_t* frame, int width, int height, std::uint8_t grey) {
  // Grey 0x80 gives 0x80 * 0x010101 = 0x808080, so the pixel is 0xFF808080.
  const std::uint32_t pixel = 0xFF000000u | grey * 0x010101u;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < count; ++i) frame[i] = pixel;
}

void WriteOnce(const std::string& path, const void* bytes, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("create", path);
  if (::write(fd, bytes, size) != static_cast<ssize_t>(size)) Fail("write", path);
  if (::close(fd) != 0) Fail("close", path);
}

}  // namespace bench

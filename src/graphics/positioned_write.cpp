/*
 * Stores a whole buffer at a file offset with pwrite, which leaves the descriptor's own position
 * unchanged.
 */
#include "graphics/positioned_write.h"

#include <unistd.h>

#include <cerrno>

namespace graphics {

bool WriteAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset) noexcept {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t done = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done == 0) errno = ENOSPC;  // a write that stores nothing and says nothing
    if (done <= 0) return false;
    // If 4 of 10 bytes were stored, the next pass writes 6 at offset + 4.
    bytes += done;
    size -= static_cast<std::size_t>(done);
    offset += static_cast<std::uint64_t>(done);
  }
  return true;
}

}  // namespace graphics

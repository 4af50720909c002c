#pragma once
// The one loop that stores bytes at an offset of a file: every writer that
// places its bytes (pending files, the encoders' buffered output, TIFF's
// callbacks) goes through it.

#include <cstddef>
#include <cstdint>

namespace graphics {

// Writes all `size` bytes at `offset`, retrying short writes and EINTR.
// False when a write stores nothing; errno then says why.
bool WriteAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset) noexcept;

}  // namespace graphics

#pragma once
// Replacing a file without ever leaving it half written: the bytes go to a
// temporary file beside the target, which is renamed over it once complete.

#include <cstddef>
#include <span>
#include <string>

namespace graphics {

// The pieces are written in order, each with one write call where the system
// allows. EFCreateError when the target cannot be made or is not writable,
// EWriteError when a write stores fewer bytes or the close fails. On failure
// the temporary file is removed and an existing target keeps every byte.
// An existing target keeps its permissions; a symbolic link is followed.
void ReplaceFile(const std::string& fileName, std::span<const std::span<const std::byte>> pieces);

// A test seam: when set, called in place of write(2) for the file's data.
using WriteFunction = long (*)(int fd, const void* data, std::size_t count);
void SetWriteFunctionForTesting(WriteFunction write);

}  // namespace graphics

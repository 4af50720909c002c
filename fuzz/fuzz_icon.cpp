// Icon files of any shape: only the directory header is judged, the rest is
// kept as bytes, so what can go wrong is the whole-file read and its bound.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "graphics/exceptions.h"
#include "graphics/icon.h"
#include "graphics/limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  graphics::TMemoryStream stream(std::span(data, size));
  graphics::TIcon icon;
  try {
    icon.LoadFromStream(stream);
  } catch (const graphics::Exception&) {
    return 0;
  }
  // An accepted icon holds exactly the file, and its size is a directory entry's.
  if (icon.Bytes().size() != size || icon.Width() < 0 || icon.Width() > 256 || icon.Height() < 0 ||
      icon.Height() > 256) {
    std::abort();
  }
  return 0;
}

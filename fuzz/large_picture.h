#pragma once
// Bitmap files that claim a picture the reader accepts but that takes more
// storage than `largePixels` pixels. Filling, copying and checking such
// blocks under the sanitizers slows a target a hundredfold, and they decode
// through the same code as a small picture, so the bitmap targets pass them
// by and spend their time on layouts instead. Claims past the reader's pixel
// limit still run: refusing them is cheap. The resource-bound tests cover
// the large claims.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "graphics/le.h"
#include "graphics/limits.h"

namespace fuzzing {

inline bool ClaimsALargePicture(std::span<const std::uint8_t> file, std::uint64_t largePixels) {
  // biSize @14, then biWidth @18 and biHeight @22 (16-bit @18 and @20 in the core form).
  if (file.size() < 26) return false;
  std::uint64_t width = 0, height = 0;
  if (graphics::le::U32(file, 14) == 12) {
    width = graphics::le::U16(file, 18);
    height = graphics::le::U16(file, 20);
  } else {
    const std::int64_t w = graphics::le::I32(file, 18), h = graphics::le::I32(file, 22);
    if (w < 0) return false;
    width = static_cast<std::uint64_t>(w);
    height = static_cast<std::uint64_t>(std::llabs(h));
  }
  const std::uint64_t pixels = width * height;
  return pixels > largePixels && pixels <= graphics::limits::kMaxPixels;
}

}  // namespace fuzzing

// A loaded bitmap taken through the commands' split (a copy, both widened,
// grey from red on one frame and grey from blue on the other), then each
// frame painted stretched into a small block. Every layout the reader produces
// reaches the frames' code and the painter this way.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/bmp_reader.h"
#include "graphics/exceptions.h"
#include "graphics/stretch.h"
#include "large_picture.h"
#include "stereo/commands.h"

namespace {

// The split checks every pixel several times over, so it stays with smaller pictures.
constexpr std::uint64_t kLargePixels = std::uint64_t{1} << 16;

std::vector<std::uint8_t> TopDownPixels(const graphics::TBitmap& bitmap) {
  std::vector<std::uint8_t> pixels;
  const std::size_t row = std::size_t{4} * bitmap.Width();
  pixels.reserve(row * bitmap.Height());
  for (int r = 0; r < bitmap.Height(); ++r) {
    const std::uint8_t* in = bitmap.ScanLine(r);
    pixels.insert(pixels.end(), in, in + row);
  }
  return pixels;
}

// `from` is the channel each frame was made of: 2 (red) or 0 (blue).
void CheckFrame(const graphics::TBitmap& frame, const std::vector<std::uint8_t>& loaded, int from) {
  if (frame.PixelFormat() != graphics::pf32bit || frame.HandleType() != graphics::bmDIB) {
    std::abort();
  }
  const std::vector<std::uint8_t> grey = TopDownPixels(frame);
  if (grey.size() != loaded.size()) std::abort();
  for (std::size_t at = 0; at < loaded.size(); at += 4) {
    const std::uint8_t value = loaded[at + from];
    if (grey[at] != value || grey[at + 1] != value || grey[at + 2] != value ||
        grey[at + 3] != loaded[at + 3]) {
      std::abort();
    }
  }
}

// Paints the frame into a block of a size derived from it, enlarging one
// way and shrinking the other; every painted pixel must be one of the
// frame's greys, made opaque. An empty frame paints nothing.
void CheckStretch(const graphics::TBitmap& frame) {
  constexpr std::uint8_t kUntouched = 0x5A;
  const int width = frame.Width() % 37 + 1;
  const int height = frame.Height() * 3 % 29 + 1;
  std::vector<std::uint8_t> block(std::size_t{4} * width * height, kUntouched);
  graphics::StretchDraw(frame, block.data(), width, height, std::ptrdiff_t{4} * width);
  for (std::size_t at = 0; at < block.size(); at += 4) {
    const bool painted =
        block[at] == block[at + 1] && block[at] == block[at + 2] && block[at + 3] == 0xFF;
    const bool untouched = block[at] == kUntouched && block[at + 1] == kUntouched &&
                           block[at + 2] == kUntouched && block[at + 3] == kUntouched;
    if (frame.Empty() ? !untouched : !painted) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (fuzzing::ClaimsALargePicture(std::span(data, size), kLargePixels)) return 0;
  graphics::TBitmap left;
  graphics::TMemoryStream stream(std::span(data, size));
  try {
    graphics::ReadBitmapFile(stream, left);
  } catch (const graphics::Exception&) {
    return 0;
  }
  const std::vector<std::uint8_t> loaded = TopDownPixels(left);
  graphics::TBitmap right;
  try {
    stereo::SplitFrames(left, right);
  } catch (const graphics::EOutOfMemory&) {
    return 0;
  }
  // Copy on write: each grey pass must have reached its own frame only.
  if (left.SharesPixelsWith(right)) std::abort();
  CheckFrame(left, loaded, 2);
  CheckFrame(right, loaded, 0);
  CheckStretch(left);
  CheckStretch(right);
  return 0;
}

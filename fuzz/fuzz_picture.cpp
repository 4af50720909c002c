// Picture loading from bytes, as a file of each registered kind would load.
// The first byte picks the extension; the rest is the file. A failed load
// must leave the picture's previous graphic in place and report no change.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "graphics/bitmap.h"
#include "graphics/exceptions.h"
#include "graphics/icon.h"
#include "graphics/metafile.h"
#include "graphics/picture.h"
#include "large_picture.h"

namespace {

constexpr std::uint64_t kLargePixels = std::uint64_t{1} << 20;

const char* const kNames[] = {"input.bmp", "input.ICO", "input.emf", "input.Wmf"};

bool HoldsTheKindNamed(const graphics::TGraphic* graphic, std::size_t kind) {
  switch (kind) {
    case 0:
      return dynamic_cast<const graphics::TBitmap*>(graphic) != nullptr;
    case 1:
      return dynamic_cast<const graphics::TIcon*>(graphic) != nullptr;
    default:
      return dynamic_cast<const graphics::TMetafile*>(graphic) != nullptr;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t kind = data[0] % 4;
  const std::span<const std::uint8_t> file(data + 1, size - 1);
  if (kind == 0 && fuzzing::ClaimsALargePicture(file, kLargePixels)) return 0;
  graphics::TMemoryStream stream(file);

  graphics::TPicture picture;
  const graphics::TGraphic* before = &picture.Bitmap();
  int changes = 0;
  picture.OnChange = [&changes] { ++changes; };
  try {
    picture.LoadFromStream(stream, kNames[kind]);
  } catch (const graphics::Exception&) {
    if (picture.Graphic() != before || changes != 0) std::abort();
    return 0;
  }
  if (changes == 0 || !HoldsTheKindNamed(picture.Graphic(), kind)) std::abort();
  // What the split asks next: an icon or metafile gives way to an empty bitmap.
  const graphics::TBitmap& bitmap = picture.Bitmap();
  if (kind != 0 && !bitmap.Empty()) std::abort();
  return 0;
}

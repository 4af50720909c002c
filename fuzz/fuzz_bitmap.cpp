// The bitmap reader on any bytes. Besides the sanitizers' checks, each
// accepted picture is decoded a second time into storage prefilled with
// another byte: a difference is a pixel the file never gave.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "graphics/bitmap.h"
#include "graphics/bmp_reader.h"
#include "graphics/exceptions.h"
#include "graphics/limits.h"
#include "large_picture.h"
#include "support/fill_allocations.h"

namespace {

constexpr std::uint64_t kLargePixels = std::uint64_t{1} << 20;

// Only graphics::Exception counts as a refusal; another exception type escapes and ends the run as
// a crash.
bool Read(std::span<const std::uint8_t> bytes, graphics::TBitmap& bitmap) {
  graphics::TMemoryStream stream(bytes);
  try {
    graphics::ReadBitmapFile(stream, bitmap);
  } catch (const graphics::Exception&) {
    return false;
  }
  return true;
}

// Aborts unless the bitmap is exactly 0 x 0 or has two positive sides and storage. The sign tests
// come first because a negative side cast to uint64 would become a huge number.
void CheckShape(const graphics::TBitmap& bitmap) {
  const bool empty = bitmap.Width() == 0 || bitmap.Height() == 0;
  if (bitmap.Width() < 0 || bitmap.Height() < 0 ||
      std::uint64_t(bitmap.Width()) * std::uint64_t(bitmap.Height()) >
          graphics::limits::kMaxPixels ||
      (empty && (bitmap.Width() != 0 || bitmap.Height() != 0)) ||
      (!empty && bitmap.StorageBytes() == nullptr) ||
      bitmap.HeaderValues().ColourTable.size() > graphics::limits::kMaxColourTable) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (fuzzing::ClaimsALargePicture(bytes, kLargePixels)) return 0;
  graphics::TBitmap first;
  testing_support::SetAllocationFill(0x00);
  const bool accepted = Read(bytes, first);
  if (!accepted) return 0;
  CheckShape(first);
  // CheckShape lets an empty bitmap have null storage, and memcmp must not be given null.
  if (first.StorageSize() == 0) return 0;

  graphics::TBitmap second;
  // The fill has to change between the reads: an unwritten heap byte is then 0x00 in `first` but
  // 0xA5 in `second`, where equal fills would hide it.
  testing_support::SetAllocationFill(0xA5);
  const bool again = Read(bytes, second);
  testing_support::SetAllocationFill(0x00);
  // The sides are compared before memcmp reads first.StorageSize() bytes from both bitmaps.
  if (!again || second.Width() != first.Width() || second.Height() != first.Height() ||
      std::memcmp(first.StorageBytes(), second.StorageBytes(), first.StorageSize()) != 0) {
    std::abort();
  }
  return 0;
}

/*
 * Loads an icon file whole, checks its directory header and takes the size from the first entry.
 * The bytes are kept unchanged, so saving writes back exactly what was read.
 */
#include "graphics/icon.h"

#include "graphics/exceptions.h"
#include "graphics/file_kinds.h"
#include "graphics/le.h"
#include "graphics/limits.h"
#include "graphics/safe_file.h"

namespace graphics {
namespace {

// ICONDIR: idReserved u16 @0, idType u16 @2, idCount u16 @4; then 16-byte
// entries whose first two bytes are width and height (0 means 256).
constexpr std::size_t kIconDirBytes = 6;
constexpr std::size_t kIconEntryBytes = 16;
constexpr std::uint16_t kIconType = 1;

}  // namespace

bool HasIconSignature(std::span<const std::uint8_t> first) {
  return first.size() >= 4 && le::U16(first, 0) == 0 && le::U16(first, 2) == kIconType;
}

void TIcon::LoadFromStream(TStream& stream) {
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (stream.Remaining() > limits::kMaxWholeFile) throw EInvalidGraphic::InvalidIcon();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.Remaining()));
  stream.ReadBuffer(bytes.data(), bytes.size());
  if (bytes.size() < kIconDirBytes) throw EReadError();

  const std::uint16_t type = le::U16(bytes, 2);
  // Type 0 is accepted here too, although HasIconSignature requires 1.
  if (type != 0 && type != 1) throw EInvalidGraphic::InvalidIcon();
  const std::uint16_t count = le::U16(bytes, 4);
  width_ = height_ = 0;
  // A directory that names no image, or is cut off before its first entry ends, still loads, with
  // size 0 x 0, and so counts as Empty().
  if (count > 0 && bytes.size() >= kIconDirBytes + kIconEntryBytes) {
    width_ = bytes[kIconDirBytes] == 0 ? 256 : bytes[kIconDirBytes];
    height_ = bytes[kIconDirBytes + 1] == 0 ? 256 : bytes[kIconDirBytes + 1];
  }
  // Stored before Changed() so that a handler sees the new bytes; every throw above leaves the old
  // icon untouched.
  bytes_ = std::move(bytes);
  Changed();
}

void TIcon::SaveToFile(const std::string& fileName) const {
  const std::span<const std::byte> piece = std::as_bytes(std::span(bytes_));
  ReplaceFile(fileName, std::span(&piece, 1));
}

}  // namespace graphics

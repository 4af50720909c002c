#include "graphics/metafile.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "graphics/exceptions.h"
#include "graphics/file_kinds.h"
#include "graphics/le.h"
#include "graphics/limits.h"
#include "graphics/safe_file.h"

namespace graphics {
namespace {

// ENHMETAHEADER, as far as it is checked here:
//   iType u32 @0 (1), nSize u32 @4 (header record size), rclBounds 4 x i32 @8,
//   rclFrame 4 x i32 @24, dSignature u32 @40 (" EMF"), nVersion u32 @44,
//   nBytes u32 @48 (size of the whole metafile).
constexpr std::size_t kEmfHeadBytes = 100;
constexpr std::uint32_t kEmfSignature = 0x464D4520;
constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::uint32_t kEmfMinHeaderRecord = 88;

// Placeable header: key u32 @0, hmf u16 @4, bbox 4 x i16 @6, inch u16 @14,
// reserved u32 @16, checksum u16 @20 (xor of the ten words before it).
constexpr std::size_t kPlaceableBytes = 22;
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
// METAHEADER: mtType u16 @0, mtHeaderSize u16 @2 (in words), mtVersion u16 @4,
// mtSize u32 @6 (in words); then records of rdSize u32 (words), rdFunction u16.
constexpr std::size_t kMetaHeaderBytes = 18;
constexpr std::uint16_t kMetaEof = 0x0000;
constexpr std::uint16_t kMemoryMetafile = 1, kDiskMetafile = 2;
constexpr std::uint16_t kMetaHeaderWords = kMetaHeaderBytes / 2;
// Where dSignature lies, and so how many bytes tell an EMF by its head.
constexpr std::size_t kEmfSignatureAt = 40;

bool IsEnhanced(std::span<const std::uint8_t> head) {
  return head.size() == kEmfHeadBytes && HasEnhancedMetafileSignature(head);
}

// The record chain must fill the metafile exactly and end with EMR_EOF.
bool EnhancedRecordsSound(std::span<const std::uint8_t> emf) {
  std::size_t at = 0;
  std::uint32_t type = 0;
  while (at < emf.size()) {
    if (emf.size() - at < 8) return false;
    type = le::U32(emf, at);
    const std::uint32_t size = le::U32(emf, at + 4);
    if (size < 8 || size % 4 != 0 || size > emf.size() - at) return false;
    if (at == 0 && (type != kEmrHeader || size < kEmfMinHeaderRecord)) return false;
    at += size;
  }
  return type == kEmrEof;
}

bool WindowsRecordsSound(std::span<const std::uint8_t> wmf) {
  if (wmf.size() < kMetaHeaderBytes) return false;
  const std::uint16_t type = le::U16(wmf, 0);
  const std::uint16_t version = le::U16(wmf, 4);
  if ((type != 1 && type != 2) || le::U16(wmf, 2) != 9 || (version != 0x100 && version != 0x300)) {
    return false;
  }
  std::size_t at = kMetaHeaderBytes;
  while (wmf.size() - at >= 6) {
    const std::uint64_t bytes = std::uint64_t{le::U32(wmf, at)} * 2;
    if (bytes < 6 || bytes > wmf.size() - at) return false;
    if (le::U16(wmf, at + 4) == kMetaEof) return true;
    at += static_cast<std::size_t>(bytes);
  }
  return false;
}

// Inclusive bounds from a hostile header: computed wide, kept within int.
int ExtentOf(std::int32_t first, std::int32_t last) {
  const std::int64_t extent = std::abs(std::int64_t{last} - first) + 1;
  return static_cast<int>(std::min<std::int64_t>(extent, std::numeric_limits<int>::max()));
}

std::vector<std::uint8_t> ReadRest(TStream& stream, std::vector<std::uint8_t> bytes,
                                   std::uint64_t total) {
  const std::size_t head = bytes.size();
  // A stated size the file cannot hold fails before anything is allocated.
  if (total - head > stream.Remaining()) throw EReadError();
  bytes.resize(static_cast<std::size_t>(total));
  stream.ReadBuffer(bytes.data() + head, bytes.size() - head);
  return bytes;
}

}  // namespace

bool HasEnhancedMetafileSignature(std::span<const std::uint8_t> first) {
  return first.size() >= kEmfSignatureAt + 4 && le::U32(first, 0) == kEmrHeader &&
         le::U32(first, kEmfSignatureAt) == kEmfSignature;
}

bool HasWindowsMetafileSignature(std::span<const std::uint8_t> first) {
  if (first.size() < 4) return false;
  if (le::U32(first, 0) == kPlaceableKey) return true;
  const std::uint16_t type = le::U16(first, 0);
  return (type == kMemoryMetafile || type == kDiskMetafile) &&
         le::U16(first, 2) == kMetaHeaderWords;
}

void TMetafile::LoadFromStream(TStream& stream) {
  if (stream.Remaining() > kEmfHeadBytes) {
    std::vector<std::uint8_t> head(kEmfHeadBytes);
    stream.ReadBuffer(head.data(), head.size());
    if (IsEnhanced(head)) {
      bytes_ = std::move(head);
      LoadEnhanced(stream);
      return;
    }
    bytes_ = std::move(head);
  } else {
    bytes_.clear();
  }
  LoadPlaceable(stream);
}

void TMetafile::LoadEnhanced(TStream& stream) {
  const std::uint32_t total = le::U32(bytes_, 48);
  if (total < kEmfHeadBytes) throw EInvalidGraphic::InvalidMetafile();
  // A file shorter than it says is a read error, whatever size it claims.
  if (total - kEmfHeadBytes > stream.Remaining()) throw EReadError();
  if (total > limits::kMaxWholeFile) throw EInvalidGraphic::InvalidMetafile();
  bytes_ = ReadRest(stream, std::move(bytes_), total);
  if (!EnhancedRecordsSound(bytes_)) throw EInvalidGraphic::InvalidMetafile();
  width_ = ExtentOf(le::I32(bytes_, 8), le::I32(bytes_, 16));
  height_ = ExtentOf(le::I32(bytes_, 12), le::I32(bytes_, 20));
  Changed();
}

void TMetafile::LoadPlaceable(TStream& stream) {
  // Whatever the enhanced check already took is the start of this header.
  if (bytes_.size() + stream.Remaining() > limits::kMaxWholeFile) {
    throw EInvalidGraphic::InvalidMetafile();
  }
  const std::uint64_t total = bytes_.size() + stream.Remaining();
  bytes_ = ReadRest(stream, std::move(bytes_), total);
  if (bytes_.size() < kPlaceableBytes) throw EReadError();

  std::uint16_t checksum = 0;
  for (std::size_t word = 0; word < 10; ++word) checksum ^= le::U16(bytes_, 2 * word);
  if (le::U32(bytes_, 0) != kPlaceableKey || le::U16(bytes_, 20) != checksum ||
      !WindowsRecordsSound(std::span(bytes_).subspan(kPlaceableBytes))) {
    throw EInvalidGraphic::InvalidMetafile();
  }
  // The bounding box is in metafile units, `inch` of them to an inch.
  const int inch = le::U16(bytes_, 14);
  const auto toPixels = [inch](int units) { return inch > 0 ? units * 96 / inch : units; };
  width_ = toPixels(std::abs(le::I16(bytes_, 10) - le::I16(bytes_, 6)));
  height_ = toPixels(std::abs(le::I16(bytes_, 12) - le::I16(bytes_, 8)));
  Changed();
}

void TMetafile::SaveToFile(const std::string& fileName) const {
  const std::span<const std::byte> piece = std::as_bytes(std::span(bytes_));
  ReplaceFile(fileName, std::span(&piece, 1));
}

}  // namespace graphics

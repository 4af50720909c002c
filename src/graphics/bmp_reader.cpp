#include "graphics/bmp_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "graphics/bmp_decode.h"
#include "graphics/exceptions.h"
#include "graphics/le.h"
#include "graphics/limits.h"

namespace graphics {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kBmpCoreBytes = 12;     // OS/2 1.x BITMAPCOREHEADER
constexpr std::uint32_t kBmpInfoMinBytes = 16;  // OS/2 2.x cut after biBitCount
// BITMAPINFOHEADER (40 bytes) is followed by its masks; from 52 bytes on
// (V2, V3 56, V4 108, V5 124) the header holds them itself.
constexpr std::uint32_t kBmpInfoV2Bytes = 52;
constexpr std::uint32_t kBmpInfoV5Bytes = 124;
static_assert(kBmpInfoV5Bytes <= limits::kMaxInfoHeader, "the largest known header must be read");
constexpr std::size_t kMaskBytes = 12;
// Uncompressed rows are read this many bytes at a time into one scratch block.
constexpr std::size_t kRowChunkBytes = 256 * 1024;

enum : std::uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3 };

constexpr std::array<std::uint32_t, 3> kMasks555 = {0x7C00, 0x03E0, 0x001F};

struct TBmpHeader {
  std::uint32_t OffBits = 0;
  std::uint32_t InfoSize = 0;
  bool Core = false;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::uint16_t Planes = 0;
  std::uint16_t BitCount = 0;
  std::uint32_t Compression = kBiRgb;
  std::uint32_t SizeImage = 0;
  std::int32_t XPelsPerMeter = 0;
  std::int32_t YPelsPerMeter = 0;
  std::uint32_t ClrUsed = 0;
  std::uint32_t ClrImportant = 0;
  std::array<std::uint32_t, 3> Masks{};  // only from headers of kBmpInfoV2Bytes and more
};

// What the validation derives from a header it accepts.
struct TGeometry {
  int Width = 0;
  int Rows = 0;
  bool TopDown = false;
  std::uint64_t RowBytes = 0;
  std::uint32_t Colours = 0;
  std::size_t EntryBytes = 4;
  bool MasksFollow = false;
  bool Plain32 = false;  // kept as read: no conversion, the file's own row order
};

[[noreturn]] void Invalid() { throw EInvalidGraphic::InvalidBitmap(); }

// File header, 14 bytes:
//   @0 bfType "BM", @2 bfSize u32, @6 bfReserved1 u16, @8 bfReserved2 u16, @10 bfOffBits u32
std::uint32_t ReadFileHeader(TStream& stream) {
  std::array<std::uint8_t, kFileHeaderBytes> bytes;
  stream.ReadBuffer(bytes.data(), bytes.size());
  if (bytes[0] != 'B' || bytes[1] != 'M') Invalid();
  return le::U32(bytes, 10);
}

// OS/2 core header, 12 bytes:
//   @0 bcSize u32, @4 bcWidth u16, @6 bcHeight u16, @8 bcPlanes u16, @10 bcBitCount u16
void ParseCoreHeader(std::span<const std::uint8_t> bytes, TBmpHeader& header) {
  header.Core = true;
  header.Width = le::U16(bytes, 4);
  header.Height = le::U16(bytes, 6);
  header.Planes = le::U16(bytes, 8);
  header.BitCount = le::U16(bytes, 10);
}

// Windows info header, read as far as biSize goes; fields it lacks are 0:
//   @0 biSize, @4 biWidth i32, @8 biHeight i32 (negative: top row first), @12 biPlanes u16,
//   @14 biBitCount u16, @16 biCompression, @20 biSizeImage, @24 biXPelsPerMeter i32,
//   @28 biYPelsPerMeter i32, @32 biClrUsed, @36 biClrImportant,
//   @40 bV4RedMask, @44 bV4GreenMask, @48 bV4BlueMask (52-byte headers and more)
void ParseInfoHeader(std::span<const std::uint8_t> bytes, TBmpHeader& header) {
  const auto u32 = [&](std::size_t at) { return at + 4 <= bytes.size() ? le::U32(bytes, at) : 0u; };
  header.Width = le::I32(bytes, 4);
  header.Height = le::I32(bytes, 8);
  header.Planes = le::U16(bytes, 12);
  header.BitCount = le::U16(bytes, 14);
  header.Compression = u32(16);
  header.SizeImage = u32(20);
  header.XPelsPerMeter = static_cast<std::int32_t>(u32(24));
  header.YPelsPerMeter = static_cast<std::int32_t>(u32(28));
  header.ClrUsed = u32(32);
  header.ClrImportant = u32(36);
  header.Masks = {u32(40), u32(44), u32(48)};
}

void ReadInfoHeader(TStream& stream, TBmpHeader& header) {
  std::array<std::uint8_t, 4> sizeField;
  stream.ReadBuffer(sizeField.data(), sizeField.size());
  header.InfoSize = le::U32(sizeField, 0);
  const std::uint32_t size = header.InfoSize;
  if (size != kBmpCoreBytes && (size < kBmpInfoMinBytes || size > limits::kMaxInfoHeader)) {
    Invalid();
  }
  std::vector<std::uint8_t> bytes(size);
  std::memcpy(bytes.data(), sizeField.data(), sizeField.size());
  stream.ReadBuffer(bytes.data() + sizeField.size(), size - sizeField.size());
  if (size == kBmpCoreBytes) {
    ParseCoreHeader(bytes, header);
  } else {
    ParseInfoHeader(bytes, header);
  }
}

bool CombinationIsRead(std::uint32_t compression, int bits) {
  switch (compression) {
    case kBiRgb:
      return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case kBiRle8:
      return bits == 8;
    case kBiRle4:
      return bits == 4;
    case kBiBitfields:
      return bits == 16 || bits == 32;
    default:
      return false;
  }
}

// The checks a header must pass before the rest of the file is read: the
// fields that say how much more to read, and the ones that are plainly broken.
TGeometry ValidateHeader(const TBmpHeader& h) {
  if (h.Planes != 1 || h.Width < 0 || h.Height == std::numeric_limits<std::int32_t>::min()) {
    Invalid();
  }
  if (h.ClrUsed > limits::kMaxColourTable) Invalid();
  TGeometry g;
  g.Width = h.Width;
  g.Rows = h.Height < 0 ? -h.Height : h.Height;
  g.TopDown = h.Height < 0;
  g.RowBytes = (std::uint64_t{h.BitCount} * static_cast<std::uint64_t>(g.Width) + 31) / 32 * 4;
  g.Colours = h.ClrUsed != 0 ? h.ClrUsed : (h.BitCount <= 8 ? 1u << h.BitCount : 0u);
  g.EntryBytes = h.Core ? 3 : 4;
  g.MasksFollow = h.Compression == kBiBitfields && h.InfoSize < kBmpInfoV2Bytes;
  g.Plain32 = h.Compression == kBiRgb && h.BitCount == 32;
  return g;
}

// Whether a bitmap can be made of what the headers, masks and colour table
// say: judged once they are read, so a file cut short in them is a read error
// first, and before anything is allocated for the pixels.
void ValidateLayout(const TBmpHeader& h, const TGeometry& g,
                    const std::array<std::uint32_t, 3>& masks) {
  if (!CombinationIsRead(h.Compression, h.BitCount)) Invalid();
  // Both factors are below 2^31, so neither product can wrap in 64 bits.
  if (static_cast<std::uint64_t>(g.Width) * static_cast<std::uint64_t>(g.Rows) >
      limits::kMaxPixels) {
    Invalid();
  }
  if (h.Compression == kBiBitfields && !bmp::MasksAreUsable(masks, h.BitCount)) Invalid();
}

// 16-bit files without masks are 5-5-5; other layouts without masks need none.
std::array<std::uint32_t, 3> ReadMasks(TStream& stream, const TBmpHeader& h, const TGeometry& g,
                                       std::uint64_t& consumed) {
  if (h.Compression != kBiBitfields) {
    return h.BitCount == 16 ? kMasks555 : std::array<std::uint32_t, 3>{};
  }
  std::array<std::uint32_t, 3> masks = h.Masks;
  if (g.MasksFollow) {
    std::array<std::uint8_t, kMaskBytes> bytes;
    stream.ReadBuffer(bytes.data(), bytes.size());
    masks = {le::U32(bytes, 0), le::U32(bytes, 4), le::U32(bytes, 8)};
    consumed += kMaskBytes;
  }
  return masks;
}

// Entries are blue, green, red (and a reserved byte outside the OS/2 form).
std::vector<TColourEntry> ReadColourTable(TStream& stream, const TGeometry& g,
                                          std::uint64_t& consumed) {
  const std::size_t size = g.Colours * g.EntryBytes;
  std::vector<std::uint8_t> bytes(size);
  stream.ReadBuffer(bytes.data(), size);
  consumed += size;
  std::vector<TColourEntry> table(g.Colours);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::uint8_t* entry = bytes.data() + i * g.EntryBytes;
    table[i] = {entry[0], entry[1], entry[2], 0};
  }
  return table;
}

// bfOffBits is honoured when it points at or past what has been read and
// inside the file; anything else is a broken field and the pixels follow on.
void SeekPixelData(TStream& stream, std::uint32_t offBits, std::uint64_t consumed) {
  // consumed is at most 14 + kMaxInfoHeader + 12 + 1024: no subtraction below wraps.
  if (offBits >= consumed && offBits - consumed < stream.Remaining()) {
    stream.Skip(offBits - consumed);
  }
}

std::uint64_t PixelDataLength(const TBmpHeader& h, const TGeometry& g, std::uint64_t remaining) {
  // Rows * row bytes stays below 2^33: the pixel limit holds Width * Rows to 2^28.
  const std::uint64_t rowsBytes = g.RowBytes * static_cast<std::uint64_t>(g.Rows);
  std::uint64_t length = h.SizeImage != 0 ? h.SizeImage : rowsBytes;
  if (h.Compression == kBiRgb || h.Compression == kBiBitfields) {
    length = std::min(length, rowsBytes);  // no more than the picture holds
  }
  return std::min(length, remaining);
}

TPixelFormat FormatOf(int bits) {
  switch (bits) {
    case 1:
      return pf1bit;
    case 4:
      return pf4bit;
    case 8:
      return pf8bit;
    case 16:
      return pf16bit;
    case 24:
      return pf24bit;
    default:
      return pf32bit;
  }
}

// Rows that the data does not reach stay black.
void BlackenRows(bmp::TFileRows& rows, int from) {
  for (int row = from; row < rows.Height(); ++row) {
    std::memset(rows.Row(row), 0, std::size_t{4} * rows.Width());
  }
}

// Uncompressed rows other than plain 32-bit ones, a chunk of rows at a time.
void DecodeRows(TStream& stream, std::uint64_t length, const bmp::TPixelLayout& layout,
                const TGeometry& g, bmp::TFileRows& rows) {
  const bmp::TRowConverter convert = bmp::ConverterFor(layout);
  const auto rowBytes = static_cast<std::size_t>(g.RowBytes);
  const std::size_t chunkRows = std::max<std::size_t>(1, kRowChunkBytes / rowBytes);
  std::vector<std::uint8_t> scratch(std::min<std::uint64_t>(chunkRows * rowBytes, length));
  int row = 0;
  while (row < rows.Height() && length > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(scratch.size(), length));
    const std::size_t got = stream.Read(scratch.data(), want);
    length = got < want ? 0 : length - got;
    std::size_t at = 0;
    for (; at + rowBytes <= got && row < rows.Height(); at += rowBytes, ++row) {
      convert(layout, std::span(scratch).subspan(at, rowBytes), rows.Row(row), rows.Width());
    }
    if (at < got && row < rows.Height()) {  // the data ends inside this row
      // The bytes left may reach into the row's padding.
      const auto pixels =
          static_cast<int>(std::min<std::size_t>((got - at) * 8 / layout.BitCount, rows.Width()));
      std::uint8_t* out = rows.Row(row++);
      convert(layout, std::span(scratch).subspan(at, got - at), out, pixels);
      std::memset(out + std::size_t{4} * pixels, 0, std::size_t{4} * (rows.Width() - pixels));
    }
  }
  BlackenRows(rows, row);
}

// Plain 32-bit rows need no padding and no conversion: one read straight into
// storage, fourth bytes as the file has them.
void ReadPlain32(TStream& stream, std::uint64_t length, TBitmap& bitmap) {
  std::uint8_t* storage = bitmap.StorageRow(0);
  const std::size_t size = bitmap.StorageSize();
  const std::size_t got =
      stream.Read(storage, static_cast<std::size_t>(std::min<std::uint64_t>(size, length)));
  std::memset(storage + got, 0, size - got);
}

bmp::TPixelLayout LayoutOf(const TBmpHeader& h, const TGeometry& g,
                           const std::vector<TColourEntry>& table,
                           const std::array<std::uint32_t, 3>& masks) {
  if (h.BitCount <= 8) return bmp::PaletteLayout(h.BitCount, table);
  if (h.BitCount == 16 || (h.BitCount == 32 && !g.Plain32)) {
    return bmp::MaskLayout(h.BitCount, masks);
  }
  bmp::TPixelLayout layout;  // 24 bits and plain 32 bits take their bytes as they are
  layout.BitCount = h.BitCount;
  return layout;
}

void DecodePixels(TStream& stream, const TBmpHeader& h, const TGeometry& g,
                  const bmp::TPixelLayout& layout, TBitmap& bitmap) {
  const std::uint64_t length = PixelDataLength(h, g, stream.Remaining());
  if (g.Plain32) {
    ReadPlain32(stream, length, bitmap);
    return;
  }
  bmp::TFileRows rows(bitmap, g.TopDown);
  if (h.Compression == kBiRle8 || h.Compression == kBiRle4) {
    BlackenRows(rows, 0);
    const auto kind = h.Compression == kBiRle8 ? bmp::TRle::Rle8 : bmp::TRle::Rle4;
    bmp::DecodeRle(stream, length, kind, layout, rows);
  } else {
    DecodeRows(stream, length, layout, g, rows);
  }
}

void ReadBitmap(TStream& stream, TBitmap& bitmap) {
  TBmpHeader header;
  header.OffBits = ReadFileHeader(stream);
  ReadInfoHeader(stream, header);
  const TGeometry geometry = ValidateHeader(header);
  std::uint64_t consumed = kFileHeaderBytes + header.InfoSize;
  const auto masks = ReadMasks(stream, header, geometry, consumed);
  std::vector<TColourEntry> table = ReadColourTable(stream, geometry, consumed);
  ValidateLayout(header, geometry, masks);
  SeekPixelData(stream, header.OffBits, consumed);

  const bmp::TPixelLayout layout = LayoutOf(header, geometry, table, masks);
  TBitmapHeaderValues values;
  values.TopDown = geometry.Plain32 && geometry.TopDown;  // converted rows go bottom row first
  values.XPelsPerMeter = header.XPelsPerMeter;
  values.YPelsPerMeter = header.YPelsPerMeter;
  values.ClrImportant = header.ClrImportant;
  values.ColourTable = std::move(table);
  bitmap.Allocate(geometry.Width, geometry.Rows, std::move(values), FormatOf(header.BitCount),
                  !geometry.Plain32);
  if (!bitmap.Empty()) DecodePixels(stream, header, geometry, layout, bitmap);
}

}  // namespace

void ReadBitmapFile(TStream& stream, TBitmap& bitmap) {
  if (stream.Remaining() == 0) {
    bitmap.Allocate(0, 0, {}, pfDevice, false);
    return;
  }
  try {
    ReadBitmap(stream, bitmap);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

}  // namespace graphics

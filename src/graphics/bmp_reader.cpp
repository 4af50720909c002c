#include "graphics/bmp_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "graphics/bmp_decode.h"
#include "graphics/bmp_format.h"
#include "graphics/exceptions.h"
#include "graphics/limits.h"
#include "graphics/rows.h"

namespace graphics {
namespace {

using namespace bmp_format;
static_assert(kInfoV5Bytes <= limits::kMaxInfoHeader, "the largest known header must be read");
// Uncompressed rows are read this many bytes at a time into one scratch block.
constexpr std::size_t kRowChunkBytes = 256 * 1024;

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
  std::array<std::uint32_t, 3> Masks{};  // only from headers of kInfoV2Bytes and more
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

// The file header's layout and the info headers' are in bmp_format.h.
std::uint32_t ReadFileHeader(TStream& stream) {
  std::array<std::uint8_t, kFileHeaderBytes> bytes;
  stream.ReadBuffer(bytes.data(), bytes.size());
  if (le::U16(bytes, kBfType) != kFileType) Invalid();
  return le::U32(bytes, kBfOffBits);
}

void ParseCoreHeader(std::span<const std::uint8_t> bytes, TBmpHeader& header) {
  header.Core = true;
  header.Width = le::U16(bytes, kBcWidth);
  header.Height = le::U16(bytes, kBcHeight);
  header.Planes = le::U16(bytes, kBcPlanes);
  header.BitCount = le::U16(bytes, kBcBitCount);
}

// Windows info header, read as far as biSize goes; fields it lacks are 0.
void ParseInfoHeader(std::span<const std::uint8_t> bytes, TBmpHeader& header) {
  const auto u32 = [&](std::size_t at) { return at + 4 <= bytes.size() ? le::U32(bytes, at) : 0u; };
  header.Width = le::I32(bytes, kBiWidth);
  header.Height = le::I32(bytes, kBiHeight);
  header.Planes = le::U16(bytes, kBiPlanes);
  header.BitCount = le::U16(bytes, kBiBitCount);
  header.Compression = u32(kBiCompression);
  header.SizeImage = u32(kBiSizeImage);
  header.XPelsPerMeter = static_cast<std::int32_t>(u32(kBiXPelsPerMeter));
  header.YPelsPerMeter = static_cast<std::int32_t>(u32(kBiYPelsPerMeter));
  header.ClrUsed = u32(kBiClrUsed);
  header.ClrImportant = u32(kBiClrImportant);
  header.Masks = {u32(kBiRedMask), u32(kBiGreenMask), u32(kBiBlueMask)};
}

void ReadInfoHeader(TStream& stream, TBmpHeader& header) {
  std::array<std::uint8_t, 4> sizeField;
  stream.ReadBuffer(sizeField.data(), sizeField.size());
  header.InfoSize = le::U32(sizeField, 0);
  const std::uint32_t size = header.InfoSize;
  if (size != kCoreHeaderBytes && (size < kInfoMinBytes || size > limits::kMaxInfoHeader)) {
    Invalid();
  }
  std::vector<std::uint8_t> bytes(size);
  std::memcpy(bytes.data(), sizeField.data(), sizeField.size());
  stream.ReadBuffer(bytes.data() + sizeField.size(), size - sizeField.size());
  if (size == kCoreHeaderBytes) {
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
  g.RowBytes = RowBytes(h.BitCount, static_cast<std::uint64_t>(g.Width));
  g.Colours = h.ClrUsed != 0 ? h.ClrUsed : (h.BitCount <= 8 ? 1u << h.BitCount : 0u);
  g.EntryBytes = h.Core ? kCoreEntryBytes : kEntryBytes;
  g.MasksFollow = h.Compression == kBiBitfields && h.InfoSize < kInfoV2Bytes;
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

// The pixel data's length as the file gives it: uncompressed rows up to the
// end of the file, whatever biSizeImage says (it often leaves out the row
// padding); run-length data up to its end code or the end of the file.
std::uint64_t PixelDataLength(const TBmpHeader& h, const TGeometry& g, std::uint64_t remaining) {
  // Rows * row bytes stays below 2^33: the pixel limit holds Width * Rows to 2^28.
  const std::uint64_t rowsBytes = g.RowBytes * static_cast<std::uint64_t>(g.Rows);
  const bool rle = h.Compression == kBiRle8 || h.Compression == kBiRle4;
  return rle ? remaining : std::min(rowsBytes, remaining);
}

// Some writers stop the colour table short of its count and point bfOffBits
// at the pixels. Where it points inside the table, on an entry boundary, the
// table ends there: always for the OS/2 1.x header, which has no colour
// count, and otherwise when the whole table would push the pixels past the
// end of the file. Every other file keeps the table it says it has.
void TrimTableAtOffBits(const TBmpHeader& h, TGeometry& g, std::uint64_t consumed,
                        std::uint64_t remaining) {
  const std::uint64_t table = std::uint64_t{g.Colours} * g.EntryBytes;
  if (h.OffBits < consumed || h.OffBits >= consumed + table) return;
  const std::uint64_t kept = h.OffBits - consumed;
  if (kept % g.EntryBytes != 0) return;
  const std::uint64_t pixels = PixelDataLength(h, g, std::numeric_limits<std::uint64_t>::max());
  const bool pixelsWouldRunPast = table > remaining || pixels > remaining - table;
  if (h.Core || pixelsWouldRunPast) g.Colours = static_cast<std::uint32_t>(kept / g.EntryBytes);
}

// bfOffBits is honoured when it points at or past what has been read and
// inside the file; anything else is a broken field and the pixels follow on.
void SeekPixelData(TStream& stream, std::uint32_t offBits, std::uint64_t consumed) {
  // consumed is at most 14 + kMaxInfoHeader + 12 + 1024: no subtraction below wraps.
  if (offBits >= consumed && offBits - consumed < stream.Remaining()) {
    stream.Skip(offBits - consumed);
  }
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

// Plain 32-bit rows are copied as they are, fourth bytes included.
void CopyPlain32(const bmp::TPixelLayout&, std::span<const std::uint8_t> row, std::uint8_t* out,
                 int pixels) {
  std::memcpy(out, row.data(), std::size_t{4} * pixels);
}

void Blacken(std::uint8_t* row, int from, int width) {
  std::memset(row + std::size_t{4} * from, 0, std::size_t{4} * (width - from));
}

// Everything the pixel stage needs, settled by the header stages.
struct TPixelPlan {
  TBmpHeader Header;
  TGeometry Geometry;
  bmp::TPixelLayout Layout;
  std::uint64_t Start = 0;   // offset of the pixel data
  std::uint64_t Length = 0;  // bytes of it the file holds
};

class TBmpRowSource final : public TRowSource {
 public:
  TBmpRowSource(TStream& stream, TPixelPlan plan, TRowPicture picture)
      : stream_(stream), plan_(std::move(plan)), picture_(std::move(picture)) {}

  const TRowPicture& Picture() const override { return picture_; }

  // Only a bottom-up run-length file asked for its top row first holds
  // its picture: an index a pixel, and a bit a pixel for the skipped ones.
  std::uint64_t HeldBytes(TRowOrder order) const override {
    if (!IsRle() || order == TRowOrder::Stored || plan_.Geometry.TopDown) return 0;
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(picture_.Width) * static_cast<std::uint64_t>(picture_.Height);
    return pixels + (pixels + 7) / 8;
  }

  void ReadRows(TRowSink& sink, TRowOrder order) override {
    if (picture_.Width == 0 || picture_.Height == 0) return;
    if (IsRle()) {
      ReadRle(sink, order);
    } else {
      ReadUncompressed(sink, order == TRowOrder::Stored || plan_.Geometry.TopDown);
    }
  }

 private:
  bool IsRle() const {
    return plan_.Header.Compression == kBiRle8 || plan_.Header.Compression == kBiRle4;
  }
  int YOf(int fileRow) const {
    return plan_.Geometry.TopDown ? fileRow : picture_.Height - 1 - fileRow;
  }

  void ReadUncompressed(TRowSink& sink, bool fileOrder);
  void ReadChunk(TRowSink& sink, int fileRow, int step, int rows, bool inPlace,
                 std::vector<std::uint8_t>& scratch);
  void ReadRle(TRowSink& sink, TRowOrder order);

  TStream& stream_;
  TPixelPlan plan_;
  TRowPicture picture_;
};

// Rows in file order (bottom row first for a bottom-up file), or backwards
// through the file so that a bottom-up file still gives its top row first.
void TBmpRowSource::ReadUncompressed(TRowSink& sink, bool fileOrder) {
  const TGeometry& g = plan_.Geometry;
  const auto rowBytes = static_cast<std::size_t>(g.RowBytes);
  const int chunkRows = static_cast<int>(std::max<std::size_t>(1, kRowChunkBytes / rowBytes));
  const int yStep = g.TopDown ? 1 : -1;  // y's direction as file rows go up
  std::vector<std::uint8_t> scratch;
  const int step = fileOrder ? 1 : -1;
  for (int f = fileOrder ? 0 : picture_.Height - 1; f >= 0 && f < picture_.Height;) {
    if (!sink.WantsRow(YOf(f))) {
      f += step;
      continue;
    }
    // Plain 32-bit rows go straight into the sink where its rows lie in the
    // file's order; everything else a chunk at a time through the scratch.
    const int contiguous = g.Plain32 && step == 1 ? sink.ContiguousRows(YOf(f), yStep) : 1;
    const bool inPlace = contiguous > 1;
    const int most = inPlace ? contiguous : chunkRows;
    // A run of wanted rows that are next to each other in the file.
    int rows = 1;
    while (rows < most && f + rows * step >= 0 && f + rows * step < picture_.Height &&
           sink.WantsRow(YOf(f + rows * step))) {
      ++rows;
    }
    ReadChunk(sink, f, step, rows, inPlace, scratch);
    f += step * rows;
  }
}

// Reads `rows` file rows from `fileRow` on in direction `step` with one
// read, into the sink's own rows or through the scratch block and the
// layout's converter.
void TBmpRowSource::ReadChunk(TRowSink& sink, int fileRow, int step, int rows, bool inPlace,
                              std::vector<std::uint8_t>& scratch) {
  const TGeometry& g = plan_.Geometry;
  const auto rowBytes = static_cast<std::size_t>(g.RowBytes);
  const int first = step == 1 ? fileRow : fileRow - rows + 1;
  const std::uint64_t offset = std::uint64_t{rowBytes} * static_cast<std::uint64_t>(first);
  const std::uint64_t want = std::uint64_t{rowBytes} * static_cast<std::uint64_t>(rows);
  const std::uint64_t held =
      offset >= plan_.Length ? 0 : std::min<std::uint64_t>(want, plan_.Length - offset);

  if (!inPlace) scratch.resize(static_cast<std::size_t>(want));
  std::uint8_t* bytes = inPlace ? sink.RowBuffer(YOf(first)) : scratch.data();
  stream_.Seek(plan_.Start + offset);
  const std::size_t got = stream_.Read(bytes, static_cast<std::size_t>(held));
  const bmp::TRowConverter convert = g.Plain32 ? &CopyPlain32 : bmp::ConverterFor(plan_.Layout);
  for (int i = 0; i < rows; ++i) {
    const int f = fileRow + i * step;
    const std::size_t at = rowBytes * static_cast<std::size_t>(f - first);
    const std::size_t have = got > at ? std::min(got - at, rowBytes) : 0;
    // The data may end inside this row, its padding included.
    const int pixels = static_cast<int>(std::min<std::uint64_t>(
        std::uint64_t{have} * 8 / static_cast<unsigned>(plan_.Header.BitCount), picture_.Width));
    std::uint8_t* out = inPlace ? bytes + at : sink.RowBuffer(YOf(f));
    if (!inPlace) {
      convert(plan_.Layout, std::span<const std::uint8_t>(bytes + at, have), out, pixels);
    }
    Blacken(out, pixels, picture_.Width);
    sink.RowDone(YOf(f));
  }
}

// A bottom-up run-length file asked for its top row first is decoded whole
// into palette indices, one byte a pixel, and handed out backwards.
void TBmpRowSource::ReadRle(TRowSink& sink, TRowOrder order) {
  const auto kind = plan_.Header.Compression == kBiRle8 ? bmp::TRle::Rle8 : bmp::TRle::Rle4;
  const int width = picture_.Width, height = picture_.Height;
  stream_.Seek(plan_.Start);
  if (order == TRowOrder::Stored || plan_.Geometry.TopDown) {
    bmp::DecodeRle(stream_, plan_.Length, kind, plan_.Layout, width, height, plan_.Geometry.TopDown,
                   sink);
    return;
  }
  const bmp::TIndexFrame frame =
      bmp::DecodeRleIndices(stream_, plan_.Length, kind, plan_.Layout, width, height);
  for (int y = 0; y < height; ++y) {
    if (!sink.WantsRow(y)) continue;
    frame.PaintRow(plan_.Layout, height - 1 - y, width, sink.RowBuffer(y));
    sink.RowDone(y);
  }
}

TRowPicture PictureOf(const TBmpHeader& h, const TGeometry& g, std::vector<TColourEntry> table) {
  TRowPicture picture;
  picture.Width = g.Width;
  picture.Height = g.Rows;
  picture.Header.TopDown = g.Plain32 && g.TopDown;  // converted rows go bottom row first
  picture.Header.XPelsPerMeter = h.XPelsPerMeter;
  picture.Header.YPelsPerMeter = h.YPelsPerMeter;
  picture.Header.ClrImportant = h.ClrImportant;
  picture.Header.ColourTable = std::move(table);
  picture.SourceFormat = FormatOf(h.BitCount);
  picture.NeedsConversion = !g.Plain32;
  return picture;
}

std::unique_ptr<TRowSource> OpenRows(TStream& stream) {
  TPixelPlan plan;
  TBmpHeader& header = plan.Header;
  header.OffBits = ReadFileHeader(stream);
  ReadInfoHeader(stream, header);
  plan.Geometry = ValidateHeader(header);
  std::uint64_t consumed = kFileHeaderBytes + header.InfoSize;
  const auto masks = ReadMasks(stream, header, plan.Geometry, consumed);
  TrimTableAtOffBits(header, plan.Geometry, consumed, stream.Remaining());
  std::vector<TColourEntry> table = ReadColourTable(stream, plan.Geometry, consumed);
  ValidateLayout(header, plan.Geometry, masks);
  SeekPixelData(stream, header.OffBits, consumed);

  plan.Layout = LayoutOf(header, plan.Geometry, table, masks);
  plan.Start = stream.Position();
  plan.Length = PixelDataLength(header, plan.Geometry, stream.Remaining());
  TRowPicture picture = PictureOf(header, plan.Geometry, std::move(table));
  return std::make_unique<TBmpRowSource>(stream, std::move(plan), std::move(picture));
}

// The window's bitmap as a sink: rows decode straight into its storage.
class TBitmapSink final : public TRowSink {
 public:
  explicit TBitmapSink(TBitmap& bitmap) : bitmap_(bitmap) {}
  std::uint8_t* RowBuffer(int y) override { return bitmap_.StorageRow(bitmap_.StoredRow(y)); }
  void RowDone(int) override {}
  int ContiguousRows(int y, int step) const override {
    // Storage rows follow each other in the direction the storage runs.
    const int next = bitmap_.StoredRow(std::clamp(y + step, 0, bitmap_.Height() - 1));
    if (next != bitmap_.StoredRow(y) + 1) return 1;
    return step > 0 ? bitmap_.Height() - y : y + 1;
  }

 private:
  TBitmap& bitmap_;
};

// An empty picture, as the window loads a file of no bytes.
class TNoRows final : public TRowSource {
 public:
  TNoRows() {
    picture_.SourceFormat = pfDevice;
    picture_.NeedsConversion = false;
  }
  const TRowPicture& Picture() const override { return picture_; }
  void ReadRows(TRowSink&, TRowOrder) override {}

 private:
  TRowPicture picture_;
};

}  // namespace

std::unique_ptr<TRowSource> EmptyRows() { return std::make_unique<TNoRows>(); }

std::unique_ptr<TRowSource> OpenBitmapRows(TStream& stream) {
  if (stream.Remaining() == 0) return EmptyRows();
  try {
    return OpenRows(stream);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

void ReadBitmapFile(TStream& stream, TBitmap& bitmap) {
  if (stream.Remaining() == 0) {
    bitmap.Allocate(0, 0, {}, pfDevice, false);
    return;
  }
  try {
    const std::unique_ptr<TRowSource> source = OpenRows(stream);
    TRowPicture picture = source->Picture();
    bitmap.Allocate(picture.Width, picture.Height, std::move(picture.Header), picture.SourceFormat,
                    picture.NeedsConversion);
    if (bitmap.Empty()) return;
    TBitmapSink sink(bitmap);
    source->ReadRows(sink, TRowOrder::Stored);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

}  // namespace graphics

/*
 * Builds the headers and colour table of an uncompressed 32-bit bitmap file and puts them in front
 * of the pixel rows, by one of two routes. A complete bitmap goes to ReplaceFile as two pieces,
 * headers and storage. The frame writer instead writes the headers on construction, gathers rows
 * from PutRow in a block and places each block at its own file offset. Both routes share one
 * header function, which keeps their files alike. Finish must follow the last row, because the
 * rows still held in the block reach the file only through a flush.
 */
#include "graphics/bmp_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

#include "graphics/bmp_format.h"
#include "graphics/safe_file.h"

namespace graphics {
namespace {

using namespace bmp_format;

constexpr std::uint16_t kBitCount = 32;
// Rows are gathered into writes of about this size.
constexpr std::size_t kBlockBytes = 1 << 20;

}  // namespace

// Field offsets are bmp_format's: the file header, then the info header at 14.
std::string BitmapFileHeaders(int width, int height, const TBitmapHeaderValues& values) {
  const auto colours = static_cast<std::uint32_t>(values.ColourTable.size());
  const std::uint32_t offBits = PixelOffset(colours);
  // Rows of 4-byte pixels need no padding to a 4-byte boundary, so 3 x 2 gives exactly 24.
  const auto imageSize = static_cast<std::uint32_t>(std::size_t{4} * width * height);

  std::string out(offBits, '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(out.data());
  std::uint8_t* info = p + kFileHeaderBytes;
  le::PutU16(p + kBfType, kFileType);
  le::PutU32(p + kBfSize, offBits + imageSize);
  le::PutU32(p + kBfOffBits, offBits);
  le::PutU32(info + kBiSize, kInfoHeaderBytes);
  le::PutU32(info + kBiWidth, static_cast<std::uint32_t>(width));
  // A negative height marks rows stored top first; -2 goes out as FE FF FF FF.
  le::PutU32(info + kBiHeight, static_cast<std::uint32_t>(values.TopDown ? -height : height));
  le::PutU16(info + kBiPlanes, 1);
  le::PutU16(info + kBiBitCount, kBitCount);
  le::PutU32(info + kBiCompression, kBiRgb);
  le::PutU32(info + kBiSizeImage, imageSize);
  le::PutU32(info + kBiXPelsPerMeter, static_cast<std::uint32_t>(values.XPelsPerMeter));
  le::PutU32(info + kBiYPelsPerMeter, static_cast<std::uint32_t>(values.YPelsPerMeter));
  le::PutU32(info + kBiClrUsed, colours);
  le::PutU32(info + kBiClrImportant, values.ClrImportant);
  std::uint8_t* entry = info + kInfoHeaderBytes;
  for (const TColourEntry& colour : values.ColourTable) {
    *entry++ = colour.Blue;
    *entry++ = colour.Green;
    *entry++ = colour.Red;
    *entry++ = 0;
  }
  return out;
}

std::string BitmapFileHeaders(const TBitmap& bitmap) {
  return BitmapFileHeaders(bitmap.Width(), bitmap.Height(), bitmap.HeaderValues());
}

void WriteBitmapFile(const TBitmap& bitmap, const std::string& fileName) {
  if (bitmap.Empty()) {
    ReplaceFile(fileName, {});
    return;
  }
  const std::string headers = BitmapFileHeaders(bitmap);
  const std::span<const std::byte> pieces[] = {
      std::as_bytes(std::span(headers)),
      std::as_bytes(std::span(bitmap.StorageBytes(), bitmap.StorageSize())),
  };
  ReplaceFile(fileName, pieces);
}

// A width or height that is not positive sets height_ to 0, which turns PutRow and Finish into
// no-ops. A block holds at least one row and no more than the frame: at width 1000 a row takes
// 4000 bytes, so up to 262 rows fit.
TBmpFrameWriter::TBmpFrameWriter(TByteOutput& file, int width, int height,
                                 const TBitmapHeaderValues& values)
    : file_(file),
      height_(width > 0 && height > 0 ? height : 0),
      topDown_(values.TopDown),
      rowBytes_(std::size_t{4} * static_cast<std::size_t>(width)),
      pixelsAt_(PixelOffset(static_cast<std::uint32_t>(values.ColourTable.size()))),
      blockRows_(static_cast<int>(
          std::clamp<std::size_t>(kBlockBytes / std::max<std::size_t>(rowBytes_, 1), 1,
                                  static_cast<std::size_t>(std::max(height_, 1))))) {
  // An empty frame is a file of no bytes, as the window saves it.
  if (height_ == 0) return;
  const std::string headers = BitmapFileHeaders(width, height, values);
  file_.Write(std::as_bytes(std::span(headers)));
  block_.resize(rowBytes_ * static_cast<std::size_t>(blockRows_));
}

// Rows from either end of a run join it; any other row starts a new block,
// placed so that the run can go on growing the way the rows come.
void TBmpFrameWriter::PutRow(int y, const std::uint8_t* row) {
  if (height_ == 0) return;
  const int stored = StoredRowOf(y, height_, topDown_);
  // A repeated row touches neither end of the run, so it starts a new block and is written over
  // its earlier copy.
  const bool joins = low_ < high_ && (stored == high_ || stored == low_ - 1) &&
                     stored >= blockFirst_ && stored < blockFirst_ + blockRows_;
  if (!joins) {
    // With blockRows_ 4 and rows 9, 8, 7 arriving, row 9 opens a block at 9 and row 8 falls below
    // it. Row 8 then opens a block at 5, leaving room for 7, 6 and 5 to join.
    const bool downwards = stored == last_ - 1;
    Flush();
    blockFirst_ = downwards ? std::max(0, stored - blockRows_ + 1) : stored;
    // Starts an empty run at this row; the 0 left by Flush would otherwise stretch it back to row
    // 0.
    low_ = high_ = stored;
  }
  std::memcpy(block_.data() + rowBytes_ * static_cast<std::size_t>(stored - blockFirst_), row,
              rowBytes_);
  low_ = std::min(low_, stored);
  high_ = std::max(high_, stored + 1);
  last_ = stored;
}

void TBmpFrameWriter::Flush() {
  if (low_ == high_) return;
  const std::size_t from = rowBytes_ * static_cast<std::size_t>(low_ - blockFirst_);
  const std::size_t size = rowBytes_ * static_cast<std::size_t>(high_ - low_);
  // At width 2 with no colour table, run [3, 5) is 16 bytes at 54 + 24 = 78.
  file_.WriteAt(std::as_bytes(std::span(block_.data() + from, size)),
                pixelsAt_ + std::uint64_t{rowBytes_} * static_cast<std::uint64_t>(low_));
  low_ = high_ = 0;
}

void TBmpFrameWriter::Finish() { Flush(); }

}  // namespace graphics

#pragma once
// TBitmap: a raster picture with value semantics and copy-on-write pixels.
//
// Pixels are always held as 32-bit rows (blue, green, red, fourth byte) in one
// block, stored bottom row first or top row first. The reader decodes every
// file layout into that form at once; `PixelFormat` still tells the depth of
// the file until the bitmap is widened, and widening then only settles what
// the writer takes from a converted frame (row order, resolution, colours).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/graphic.h"

namespace graphics {

enum TBitmapHandleType { bmDIB, bmDDB };
enum TPixelFormat {
  pfDevice,
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,
  pf16bit,
  pf24bit,
  pf32bit,
  pfCustom
};

// One colour-table entry as a file stores it: blue, green, red, reserved.
struct TColourEntry {
  std::uint8_t Blue = 0, Green = 0, Red = 0, Reserved = 0;
  friend bool operator==(const TColourEntry&, const TColourEntry&) = default;
};

// What a frame carries into a saved file besides its pixels.
struct TBitmapHeaderValues {
  bool TopDown = false;  // row order in storage
  std::int32_t XPelsPerMeter = 0;
  std::int32_t YPelsPerMeter = 0;
  std::uint32_t ClrImportant = 0;
  std::vector<TColourEntry> ColourTable;
};

// Where row y, counted from the top, lives among `height` stored rows. The
// only place that knows of row order; everything else asks it.
constexpr int StoredRowOf(int y, int height, bool topDown) { return topDown ? y : height - 1 - y; }

// What a frame keeps of its header values once widened to 32 bits: a frame
// that needed converting is stored bottom row first, with resolution 0 and
// no important colours; a plain 32-bit one keeps what its file said. The
// colour table stays in both.
TBitmapHeaderValues FrameHeaderOf(TBitmapHeaderValues values, bool needsConversion);

class TBitmap final : public TGraphic {
 public:
  TBitmap() = default;
  TBitmap(const TBitmap& other);
  TBitmap& operator=(const TBitmap& other);

  int Width() const override { return width_; }
  int Height() const override { return height_; }

  // Takes the source's whole image; the pixels are shared until one side writes.
  void Assign(const TBitmap& source);

  TBitmapHandleType HandleType() const { return handleType_; }
  void SetHandleType(TBitmapHandleType type);
  TPixelFormat PixelFormat() const { return pixelFormat_; }
  // Only pf32bit is a target here: every layout the reader knows widens to it.
  void SetPixelFormat(TPixelFormat format);

  // Row `row` counted from the top, 4 * Width bytes. The writable form gives
  // this bitmap its own copy of shared pixels first.
  std::uint8_t* ScanLine(int row);
  const std::uint8_t* ScanLine(int row) const;

  // Storage in the order the rows are kept, for the writer and the painter.
  const std::uint8_t* StorageBytes() const;
  std::size_t StorageSize() const { return std::size_t{4} * width_ * height_; }
  const TBitmapHeaderValues& HeaderValues() const { return header_; }

  // True when two bitmaps share one block of pixels (copy on write pending).
  bool SharesPixelsWith(const TBitmap& other) const;

  void LoadFromStream(TStream& stream) override;
  void SaveToFile(const std::string& fileName) const override;

  // --- for the reader -------------------------------------------------------
  // Allocates uninitialised storage for a width x height picture.
  // Throws EInvalidGraphic past the pixel limit, EOutOfMemory when refused.
  void Allocate(int width, int height, TBitmapHeaderValues header, TPixelFormat sourceFormat,
                bool needsConversion);
  // Rows in storage order (0 = the first row kept), for decoding into.
  std::uint8_t* StorageRow(int storageRow);
  int StoredRow(int y) const { return StoredRowOf(y, height_, header_.TopDown); }

 private:
  struct Pixels;
  void MakePixelsUnique();

  int width_ = 0;
  int height_ = 0;
  TBitmapHandleType handleType_ = bmDIB;
  TPixelFormat pixelFormat_ = pfDevice;
  // False for a frame read from an uncompressed 32-bit file: widening then
  // keeps its row order and header values as they are.
  bool needsConversion_ = false;
  TBitmapHeaderValues header_;
  std::shared_ptr<Pixels> pixels_;
};

}  // namespace graphics

#include "graphics/bitmap.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "graphics/bmp_reader.h"
#include "graphics/bmp_writer.h"
#include "graphics/exceptions.h"
#include "graphics/limits.h"

namespace graphics {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

// A frame is written row after row right after it is allocated; with 4 KiB
// pages the first touch of each page costs more than the writing. Asking for
// huge pages on the block's aligned interior makes that cost small.
void PreferHugePages(std::uint8_t* block, std::size_t size) {
  const auto first = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(kHugePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

// One block of 32-bit rows. Left uninitialised on purpose: the reader writes
// every byte of it (or fills what a short file leaves out).
struct TBitmap::Pixels {
  explicit Pixels(std::size_t size) : Bytes(new (std::nothrow) std::uint8_t[size]), Size(size) {
    if (Bytes) PreferHugePages(Bytes.get(), size);
  }
  std::unique_ptr<std::uint8_t[]> Bytes;
  std::size_t Size;
};

TBitmapHeaderValues FrameHeaderOf(TBitmapHeaderValues values, bool needsConversion) {
  if (needsConversion) {
    values.TopDown = false;
    values.XPelsPerMeter = 0;
    values.YPelsPerMeter = 0;
    values.ClrImportant = 0;
  }
  return values;
}

TBitmap::TBitmap(const TBitmap& other) : TGraphic() { Assign(other); }

TBitmap& TBitmap::operator=(const TBitmap& other) {
  Assign(other);
  return *this;
}

void TBitmap::Assign(const TBitmap& source) {
  if (&source != this) {
    width_ = source.width_;
    height_ = source.height_;
    handleType_ = source.handleType_;
    pixelFormat_ = source.pixelFormat_;
    needsConversion_ = source.needsConversion_;
    header_ = source.header_;
    pixels_ = source.pixels_;
  }
  Changed();
}

void TBitmap::SetHandleType(TBitmapHandleType type) {
  if (type == handleType_) return;
  handleType_ = type;
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == pixelFormat_ && !needsConversion_) return;
  if (format != pf32bit) throw EInvalidGraphic::InvalidBitmap();
  pixelFormat_ = pf32bit;
  // The pixels are already 32-bit rows; a converted frame only drops what
  // the file said about resolution and important colours.
  header_ = FrameHeaderOf(std::move(header_), needsConversion_);
  needsConversion_ = false;
  Changed();
}

std::uint8_t* TBitmap::ScanLine(int row) {
  MakePixelsUnique();
  return StorageRow(StoredRow(row));
}

const std::uint8_t* TBitmap::ScanLine(int row) const {
  return pixels_->Bytes.get() + std::size_t{4} * width_ * StoredRow(row);
}

const std::uint8_t* TBitmap::StorageBytes() const {
  return pixels_ ? pixels_->Bytes.get() : nullptr;
}

bool TBitmap::SharesPixelsWith(const TBitmap& other) const {
  return pixels_ != nullptr && pixels_ == other.pixels_;
}

void TBitmap::MakePixelsUnique() {
  if (!pixels_ || pixels_.use_count() == 1) return;
  auto copy = std::make_shared<Pixels>(pixels_->Size);
  if (!copy->Bytes) throw EOutOfMemory();
  std::memcpy(copy->Bytes.get(), pixels_->Bytes.get(), pixels_->Size);
  pixels_ = std::move(copy);
}

void TBitmap::Allocate(int width, int height, TBitmapHeaderValues header, TPixelFormat sourceFormat,
                       bool needsConversion) {
  if (width < 0 || height < 0 ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > limits::kMaxPixels) {
    throw EInvalidGraphic::InvalidBitmap();
  }
  std::shared_ptr<Pixels> pixels;
  if (width > 0 && height > 0) {
    try {
      pixels = std::make_shared<Pixels>(std::size_t{4} * width * height);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    }
    if (!pixels->Bytes) throw EOutOfMemory();
  } else {
    width = height = 0;
  }
  width_ = width;
  height_ = height;
  handleType_ = bmDIB;
  pixelFormat_ = sourceFormat;
  needsConversion_ = needsConversion;
  header_ = std::move(header);
  pixels_ = std::move(pixels);
}

std::uint8_t* TBitmap::StorageRow(int storageRow) {
  return pixels_->Bytes.get() + std::size_t{4} * width_ * storageRow;
}

void TBitmap::LoadFromStream(TStream& stream) {
  ReadBitmapFile(stream, *this);
  Changed();
}

void TBitmap::SaveToFile(const std::string& fileName) const { WriteBitmapFile(*this, fileName); }

}  // namespace graphics

#include "formats/orientation.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "graphics/exceptions.h"
#include "graphics/le.h"

namespace formats {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;
// A TIFF header: byte order (2), 42 (2), offset of IFD0 (4).
constexpr std::size_t kTiffHeaderBytes = 8;
// An IFD entry: tag (2), type (2), count (4), value or offset (4).
constexpr std::size_t kIfdEntryBytes = 12;
// What JPEG's APP1 holds before the TIFF bytes.
constexpr std::uint8_t kExifName[] = {'E', 'x', 'i', 'f', 0, 0};

// EXIF comes in either byte order; the little-endian one is the picture
// library's own reading.
std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at, bool bigEndian) {
  return bigEndian ? std::uint16_t(b[at] << 8 | b[at + 1]) : graphics::le::U16(b, at);
}

std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at, bool bigEndian) {
  return bigEndian ? std::uint32_t{U16(b, at, true)} << 16 | U16(b, at + 2, true)
                   : graphics::le::U32(b, at);
}

// Output pixel (x, y) of the upright picture comes from source pixel
// (sx, sy) of a W x H decoded one:
//   1 (x, y)          2 (W-1-x, y)        3 (W-1-x, H-1-y)    4 (x, H-1-y)
//   5 (y, x)          6 (y, H-1-x)        7 (W-1-y, H-1-x)    8 (W-1-y, x)
bool ExchangesAxes(int orientation) { return orientation >= 5; }
// Output rows gathered at once when the axes are exchanged.
constexpr int kBandRows = 16;
bool FlipsRows(int orientation) { return orientation == 3 || orientation == 4; }
bool MirrorsRows(int orientation) { return orientation == 2 || orientation == 3; }

void MirrorRow(std::uint8_t* row, int width) {
  auto* pixels = reinterpret_cast<std::uint32_t*>(row);
  std::reverse(pixels, pixels + width);
}

// Passes rows to `out` at their upright place, mirrored where they must be.
// Decoders keep one row outstanding at a time, so one remembered buffer does.
class TRemapSink final : public graphics::TRowSink {
 public:
  TRemapSink(graphics::TRowSink& out, int width, int height, bool flip, bool mirror)
      : out_(out), width_(width), height_(height), flip_(flip), mirror_(mirror) {}
  std::uint8_t* RowBuffer(int y) override { return row_ = out_.RowBuffer(Map(y)); }
  void RowDone(int y) override {
    if (mirror_) MirrorRow(row_, width_);
    out_.RowDone(Map(y));
  }
  bool WantsRow(int y) const override { return out_.WantsRow(Map(y)); }

 private:
  int Map(int y) const { return flip_ ? height_ - 1 - y : y; }
  graphics::TRowSink& out_;
  int width_, height_;
  bool flip_, mirror_;
  std::uint8_t* row_ = nullptr;
};

// Keeps every decoded row at 3 bytes a pixel (blue, green, red).
class THoldingSink final : public graphics::TRowSink {
 public:
  THoldingSink(std::uint8_t* held, int width, const graphics::TRowSink& out, bool flipRows,
               int height)
      : held_(held),
        width_(width),
        height_(height),
        flipRows_(flipRows),
        out_(out),
        row_(std::size_t{4} * static_cast<std::size_t>(width)) {}
  std::uint8_t* RowBuffer(int) override { return row_.data(); }
  void RowDone(int y) override {
    std::uint8_t* to = held_ + std::size_t{3} * static_cast<std::size_t>(width_) * y;
    const std::uint8_t* from = row_.data();
    for (int x = 0; x < width_; ++x, to += 3, from += 4) std::memcpy(to, from, 3);
  }
  // Only a row flip knows which held row becomes which output row.
  bool WantsRow(int y) const override { return !flipRows_ || out_.WantsRow(height_ - 1 - y); }

 private:
  std::uint8_t* held_;
  int width_, height_;
  bool flipRows_;
  const graphics::TRowSink& out_;
  std::vector<std::uint8_t> row_;
};

class TOrientedSource final : public graphics::TRowSource {
 public:
  TOrientedSource(std::unique_ptr<graphics::TRowSource> decoder, int orientation)
      : decoder_(std::move(decoder)), orientation_(orientation), picture_(decoder_->Picture()) {
    if (ExchangesAxes(orientation_)) std::swap(picture_.Width, picture_.Height);
  }
  const graphics::TRowPicture& Picture() const override { return picture_; }
  std::uint64_t HeldBytes(graphics::TRowOrder order) const override;
  void ReadRows(graphics::TRowSink& sink, graphics::TRowOrder order) override;

 private:
  bool PassesThrough(graphics::TRowOrder order) const {
    return !ExchangesAxes(orientation_) &&
           (!FlipsRows(orientation_) || order == graphics::TRowOrder::Stored);
  }
  void EmitHeld(const std::uint8_t* held, graphics::TRowSink& sink) const;
  void EmitExchanged(const std::uint8_t* held, graphics::TRowSink& sink) const;

  std::unique_ptr<graphics::TRowSource> decoder_;
  int orientation_;
  graphics::TRowPicture picture_;
};

// A held picture is filled while the decoder holds what it holds, and the
// band and the holding row are there beside them.
std::uint64_t TOrientedSource::HeldBytes(graphics::TRowOrder order) const {
  if (PassesThrough(order)) return decoder_->HeldBytes(order);
  const graphics::TRowPicture& decoded = decoder_->Picture();
  const auto width = static_cast<std::uint64_t>(decoded.Width);
  const std::uint64_t outRow = std::uint64_t{4} * static_cast<std::uint64_t>(picture_.Width);
  return decoder_->HeldBytes(graphics::TRowOrder::Stored) +
         3 * width * static_cast<std::uint64_t>(decoded.Height) + 4 * width +
         (ExchangesAxes(orientation_) ? kBandRows * outRow : 0);
}

void TOrientedSource::ReadRows(graphics::TRowSink& sink, graphics::TRowOrder order) {
  const graphics::TRowPicture& decoded = decoder_->Picture();
  const bool flip = FlipsRows(orientation_);
  if (PassesThrough(order)) {
    TRemapSink remap(sink, decoded.Width, decoded.Height, flip, MirrorsRows(orientation_));
    decoder_->ReadRows(remap, order);
    return;
  }
  // Left unfilled: every row the output reads is one the decoder has written.
  std::unique_ptr<std::uint8_t[]> held;
  try {
    held = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{3} *
                                                          static_cast<std::size_t>(decoded.Width) *
                                                          static_cast<std::size_t>(decoded.Height));
  } catch (const std::bad_alloc&) {
    throw graphics::EOutOfMemory();
  }
  THoldingSink holding(held.get(), decoded.Width, sink, flip, decoded.Height);
  decoder_->ReadRows(holding, graphics::TRowOrder::Stored);
  EmitHeld(held.get(), sink);
}

void TOrientedSource::EmitHeld(const std::uint8_t* held, graphics::TRowSink& sink) const {
  if (ExchangesAxes(orientation_)) {
    EmitExchanged(held, sink);
    return;
  }
  const std::ptrdiff_t w = decoder_->Picture().Width, h = decoder_->Picture().Height;
  for (int y = 0; y < picture_.Height; ++y) {
    if (!sink.WantsRow(y)) continue;
    const std::uint8_t* from = held + 3 * (h - 1 - y) * w;
    std::uint8_t* out = sink.RowBuffer(y);
    for (std::ptrdiff_t x = 0; x < w; ++x, out += 4) {
      std::memcpy(out, from + 3 * (orientation_ == 3 ? w - 1 - x : x), 3);
      out[3] = 0;
    }
    sink.RowDone(y);
  }
}

// An output row is a held column. Reading one column at a time would miss
// the cache on every pixel, so a band of output rows is gathered at once:
// each held row gives a short run of adjacent pixels to every row of the band.
void TOrientedSource::EmitExchanged(const std::uint8_t* held, graphics::TRowSink& sink) const {
  const std::ptrdiff_t w = decoder_->Picture().Width, h = decoder_->Picture().Height;
  const std::size_t outRow = std::size_t{4} * static_cast<std::size_t>(picture_.Width);
  std::vector<std::uint8_t> band(kBandRows * outRow);
  const bool rowsFromTop = orientation_ == 5 || orientation_ == 8;      // sy = x, else h - 1 - x
  const bool columnsFromLeft = orientation_ == 5 || orientation_ == 6;  // sx = y, else w - 1 - y
  for (int top = 0; top < picture_.Height; top += kBandRows) {
    const int rows = std::min(kBandRows, picture_.Height - top);
    for (std::ptrdiff_t x = 0; x < h; ++x) {
      const std::uint8_t* from = held + 3 * (rowsFromTop ? x : h - 1 - x) * w;
      std::uint8_t* out = band.data() + 4 * x;
      for (int i = 0; i < rows; ++i, out += outRow) {
        const std::ptrdiff_t y = top + i;
        std::memcpy(out, from + 3 * (columnsFromLeft ? y : w - 1 - y), 3);
        out[3] = 0;
      }
    }
    for (int i = 0; i < rows; ++i) {
      if (!sink.WantsRow(top + i)) continue;
      std::memcpy(sink.RowBuffer(top + i), band.data() + i * outRow, outRow);
      sink.RowDone(top + i);
    }
  }
}

bool StartsWithExifName(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= sizeof kExifName &&
         std::memcmp(bytes.data(), kExifName, sizeof kExifName) == 0;
}

}  // namespace

int OrientationFromTiffBytes(std::span<const std::uint8_t> tiff) {
  if (tiff.size() < kTiffHeaderBytes) return 1;
  bool bigEndian = false;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    bigEndian = true;
  } else if (tiff[0] != 'I' || tiff[1] != 'I') {
    return 1;
  }
  if (U16(tiff, 2, bigEndian) != 42) return 1;
  const std::uint64_t ifd = U32(tiff, 4, bigEndian);
  if (ifd > tiff.size() || tiff.size() - ifd < 2) return 1;
  const std::uint64_t entries = U16(tiff, ifd, bigEndian);
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint64_t at = ifd + 2 + i * kIfdEntryBytes;
    if (at + kIfdEntryBytes > tiff.size()) return 1;
    if (U16(tiff, at, bigEndian) != kOrientationTag) continue;
    if (U16(tiff, at + 2, bigEndian) != kTypeShort || U32(tiff, at + 4, bigEndian) != 1) return 1;
    const int value = U16(tiff, at + 8, bigEndian);
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

int OrientationFromExifSegment(std::span<const std::uint8_t> app1) {
  if (!StartsWithExifName(app1)) return 1;
  return OrientationFromTiffBytes(app1.subspan(sizeof kExifName));
}

int OrientationFromExifChunk(std::span<const std::uint8_t> chunk) {
  return StartsWithExifName(chunk) ? OrientationFromExifSegment(chunk)
                                   : OrientationFromTiffBytes(chunk);
}

std::unique_ptr<graphics::TRowSource> Oriented(std::unique_ptr<graphics::TRowSource> decoder,
                                               int orientation) {
  if (orientation <= 1 || orientation > 8) return decoder;
  return std::make_unique<TOrientedSource>(std::move(decoder), orientation);
}

}  // namespace formats

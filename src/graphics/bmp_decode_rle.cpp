// The RLE8 and RLE4 decoders of the bitmap reader.
//
// Run-length data is a series of byte pairs (count, value):
//   count > 0         an encoded run: count pixels of index `value` (RLE4: its
//                     two nibbles, high first, in turn)
//   0, 0              end of line: on to the start of the next row
//   0, 1              end of bitmap
//   0, 2, dx, dy      delta: dx pixels right and dy rows on
//   0, n (n >= 3)     an absolute run of n indices (RLE4: n nibbles), padded
//                     to a multiple of 16 bits
// Pixels that the data never reaches come out skipped, and show black.

#include <algorithm>
#include <cstring>

#include "graphics/bmp_decode.h"

namespace graphics::bmp {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::uint8_t kEndOfLine = 0;
constexpr std::uint8_t kEndOfBitmap = 1;
constexpr std::uint8_t kDelta = 2;

// The data read through one small buffer, never more than `length` bytes.
class TByteSource {
 public:
  TByteSource(TStream& stream, std::uint64_t length)
      : stream_(stream),
        left_(length),
        buffer_(static_cast<std::size_t>(std::min<std::uint64_t>(length, kChunkBytes))) {}

  bool Next(std::uint8_t& byte) {
    if (at_ == size_ && !Refill()) return false;
    byte = buffer_[at_++];
    return true;
  }

 private:
  bool Refill() {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, buffer_.size()));
    size_ = want == 0 ? 0 : stream_.Read(buffer_.data(), want);
    left_ = size_ < want ? 0 : left_ - size_;
    at_ = 0;
    return size_ > 0;
  }

  TStream& stream_;
  std::uint64_t left_;
  std::vector<std::uint8_t> buffer_;
  std::size_t at_ = 0;
  std::size_t size_ = 0;
};

// Decodes into a Target, which keeps the row being decoded:
//   BeginRow(fileRow)   a fresh row, every pixel skipped
//   Put(x, index)       one pixel
//   EndRow(fileRow)     the row is left and will not be touched again
template <typename Target>
class TRleDecoder {
 public:
  TRleDecoder(TByteSource& bytes, TRle kind, int width, int height, Target& rows)
      : bytes_(bytes), kind_(kind), width_(width), height_(height), rows_(rows) {}

  void Run() {
    rows_.BeginRow(0);
    std::uint8_t count = 0, value = 0;
    while (y_ < height_ && bytes_.Next(count) && bytes_.Next(value)) {
      const bool more = count > 0 ? EncodedRun(count, value) : Escape(value);
      if (!more) break;
    }
    MoveTo(0, height_);  // the rest of the rows stay skipped
  }

 private:
  // Pixels past the right edge are dropped; x never moves beyond the edge.
  void Put(unsigned index) {
    if (x_ >= width_) return;
    rows_.Put(x_++, static_cast<std::uint8_t>(index));
  }

  // Rows only ever move on, so each one is handed out once it is left.
  void MoveTo(int x, std::int64_t y) {
    x_ = std::min(x, width_);
    const auto target = static_cast<int>(std::min<std::int64_t>(y, height_));
    while (y_ < target) {
      rows_.EndRow(y_);
      if (++y_ < height_) rows_.BeginRow(y_);
    }
  }

  bool EncodedRun(int count, std::uint8_t value) {
    const int n = std::min(count, width_ - x_);
    for (int i = 0; i < n; ++i) {
      Put(kind_ == TRle::Rle8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F));
    }
    return true;
  }

  bool Escape(std::uint8_t code) {
    std::uint8_t dx = 0, dy = 0;
    switch (code) {
      case kEndOfLine:
        MoveTo(0, std::int64_t{y_} + 1);
        return true;
      case kEndOfBitmap:
        return false;
      case kDelta:
        if (!bytes_.Next(dx) || !bytes_.Next(dy)) return false;
        MoveTo(x_ + dx, std::int64_t{y_} + dy);
        return true;
      default:
        return AbsoluteRun(code);
    }
  }

  bool AbsoluteRun(int count) {
    const int dataBytes = kind_ == TRle::Rle8 ? count : (count + 1) / 2;
    std::uint8_t byte = 0;
    for (int i = 0; i < count; ++i) {
      if (kind_ == TRle::Rle8) {
        if (!bytes_.Next(byte)) return false;
        Put(byte);
      } else {
        if (i % 2 == 0 && !bytes_.Next(byte)) return false;
        Put(i % 2 == 0 ? byte >> 4 : byte & 0x0F);
      }
    }
    return dataBytes % 2 == 0 || bytes_.Next(byte);
  }

  TByteSource& bytes_;
  TRle kind_;
  int width_;
  int height_;
  Target& rows_;
  int x_ = 0;
  int y_ = 0;
};

// Colours straight into the sink's rows; rows the sink turns down are
// decoded into a scratch row that nobody reads.
class TColourRows {
 public:
  TColourRows(const TPixelLayout& layout, int width, int height, bool topDown, TRowSink& sink)
      : layout_(layout),
        height_(height),
        topDown_(topDown),
        sink_(sink),
        scratch_(std::size_t{4} * static_cast<std::size_t>(width)) {}

  void BeginRow(int fileRow) {
    const int y = YOf(fileRow);
    wanted_ = sink_.WantsRow(y);
    row_ = wanted_ ? sink_.RowBuffer(y) : scratch_.data();
    std::memset(row_, 0, scratch_.size());
  }
  void Put(int x, std::uint8_t index) {
    std::memcpy(row_ + std::size_t{4} * static_cast<std::size_t>(x), layout_.Palette[index].data(),
                4);
  }
  void EndRow(int fileRow) {
    if (wanted_) sink_.RowDone(YOf(fileRow));
  }

 private:
  int YOf(int fileRow) const { return topDown_ ? fileRow : height_ - 1 - fileRow; }

  const TPixelLayout& layout_;
  int height_;
  bool topDown_;
  TRowSink& sink_;
  std::vector<std::uint8_t> scratch_;
  std::uint8_t* row_ = nullptr;
  bool wanted_ = false;
};

// Indices into the whole frame, one byte a pixel. A skipped pixel takes an
// index that shows black; a full table without black keeps a bit a pixel
// beside.
class TIndexRows {
 public:
  TIndexRows(const TPixelLayout& layout, int width, int height) : width_(width) {
    const std::size_t pixels = std::size_t(width) * static_cast<std::size_t>(height);
    std::uint8_t blackIndex = 0;
    const auto black = std::find(layout.Palette.begin(), layout.Palette.end(), TPixel{});
    if (black != layout.Palette.end()) {
      blackIndex = static_cast<std::uint8_t>(black - layout.Palette.begin());
    } else {
      frame_.skippedBits.assign(pixels, true);
    }
    frame_.indices.assign(pixels, blackIndex);
  }

  void BeginRow(int fileRow) { row_ = std::size_t(width_) * static_cast<std::size_t>(fileRow); }
  void Put(int x, std::uint8_t index) {
    frame_.indices[row_ + static_cast<std::size_t>(x)] = index;
    if (!frame_.skippedBits.empty()) frame_.skippedBits[row_ + static_cast<std::size_t>(x)] = false;
  }
  void EndRow(int) {}

  TIndexFrame Take() { return std::move(frame_); }

 private:
  int width_;
  TIndexFrame frame_;
  std::size_t row_ = 0;
};

}  // namespace

void DecodeRle(TStream& stream, std::uint64_t length, TRle kind, const TPixelLayout& layout,
               int width, int height, bool topDown, TRowSink& sink) {
  if (width == 0 || height == 0) return;
  TByteSource bytes(stream, length);
  TColourRows rows(layout, width, height, topDown, sink);
  TRleDecoder<TColourRows>(bytes, kind, width, height, rows).Run();
}

TIndexFrame DecodeRleIndices(TStream& stream, std::uint64_t length, TRle kind,
                             const TPixelLayout& layout, int width, int height) {
  TByteSource bytes(stream, length);
  TIndexRows rows(layout, width, height);
  if (width > 0 && height > 0) TRleDecoder<TIndexRows>(bytes, kind, width, height, rows).Run();
  return rows.Take();
}

void TIndexFrame::PaintRow(const TPixelLayout& layout, int fileRow, int width,
                           std::uint8_t* out) const {
  const std::size_t at = std::size_t(width) * static_cast<std::size_t>(fileRow);
  for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
    const bool skipped = !skippedBits.empty() && skippedBits[at + x];
    static constexpr TPixel kBlack{};
    std::memcpy(out + 4 * x, skipped ? kBlack.data() : layout.Palette[indices[at + x]].data(), 4);
  }
}

}  // namespace graphics::bmp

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

class TRleDecoder {
 public:
  TRleDecoder(TByteSource& bytes, TRle kind, int width, int height, TIndexRowSink& rows)
      : bytes_(bytes),
        kind_(kind),
        width_(width),
        height_(height),
        rows_(rows),
        row_(static_cast<std::size_t>(width), kSkipped) {}

  void Run() {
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
    row_[static_cast<std::size_t>(x_++)] = static_cast<std::uint16_t>(index);
  }

  // Rows only ever move on, so each one is handed out once it is left.
  void MoveTo(int x, std::int64_t y) {
    x_ = std::min(x, width_);
    const auto target = static_cast<int>(std::min<std::int64_t>(y, height_));
    for (; y_ < target; ++y_) {
      rows_.PutIndexRow(y_, row_);
      std::fill(row_.begin(), row_.end(), kSkipped);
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
  TIndexRowSink& rows_;
  std::vector<std::uint16_t> row_;
  int x_ = 0;
  int y_ = 0;
};

}  // namespace

void DecodeRle(TStream& stream, std::uint64_t length, TRle kind, int width, int height,
               TIndexRowSink& rows) {
  if (width == 0 || height == 0) return;
  TByteSource bytes(stream, length);
  TRleDecoder(bytes, kind, width, height, rows).Run();
}

}  // namespace graphics::bmp

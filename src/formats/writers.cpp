#include "formats/writers.h"

#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "formats/exceptions.h"
#include "formats/fd_output.h"
#include "formats/frame_sinks.h"
#include "formats/jpeg_encoder.h"
#include "formats/mpo_writer.h"
#include "formats/png_encoder.h"
#include "formats/threaded_encoder.h"
#include "formats/tiff_encoder.h"
#include "graphics/bmp_format.h"
#include "graphics/limits.h"

namespace formats {
namespace {

void CheckArguments(int width, int height, const TWriteOptions& options) {
  if ((width == 0 && height >= 0) || (height == 0 && width >= 0)) {
    throw EUnwritablePicture::Empty();
  }
  if (width < 1 || height < 1 ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) >
          graphics::limits::kMaxPixels) {
    throw std::invalid_argument("frame size outside 1 .. the picture limit");
  }
  if (options.Quality < 1 || options.Quality > 100) {
    throw std::invalid_argument("JPEG quality outside 1 .. 100");
  }
}

// PNG and TIFF spread their pieces over the shared cores themselves; JPEG
// compresses in one stream, which a helper takes a few rows at a time.
std::unique_ptr<TRowEncoder> MakeEncoder(TOutputType type, int fd, const TEncoderShape& shape,
                                         const TWriteOptions& options) {
  switch (type) {
    case TOutputType::Png:
      return MakePngEncoder(fd, shape);
    case TOutputType::Jpeg:
      return OnSharedCores(std::make_unique<TJpegEncoder>(fd, shape, options.Quality),
                           shape.RowBytes());
    case TOutputType::Tiff:
      return MakeTiffEncoder(fd, shape);
    default:
      throw std::invalid_argument("no row encoder for this output type");
  }
}

// The stereo descriptor of a JPS file, after its "_JPSJPS_" identifier:
//   @8 descriptor length u16 (4), @10 separation, @11 flags (none: the right
//   eye's frame comes first, in the left half), @12 layout 2 = side by side,
//   @13 type 1 = stereo, @14 comment length u16 (0). Big-endian.
constexpr std::array<std::uint8_t, 16> kJpsDescriptor = {'_', 'J', 'P', 'S', 'J', 'P', 'S', '_',
                                                         0,   4,   0,   0,   2,   1,   0,   0};
constexpr int kApp3 = 0xE3;

std::unique_ptr<TPairWriter> MakeJpsWriter(int fd, int width, int height,
                                           const TWriteOptions& options) {
  auto encoder = std::make_unique<TJpegEncoder>(
      fd, TEncoderShape{2 * width, height, options.Colour}, options.Quality);
  encoder->WriteMarker(kApp3, kJpsDescriptor);
  const std::size_t rowBytes = TEncoderShape{2 * width, height, options.Colour}.RowBytes();
  return std::make_unique<TSideBySide>(OnSharedCores(std::move(encoder), rowBytes), width, height,
                                       options.Colour, TSideBySide::TEye::Right);
}

// A side-by-side 32-bit BMP: the headers first, then each half row straight
// to where it lies in the bottom-up pixel block, so rows may come in any
// order and nothing is held but one converted half row.
class TBitmapPair final : public TPairWriter {
 public:
  TBitmapPair(int fd, int width, int height, bool colour)
      : fd_(fd),
        width_(width),
        height_(height),
        colour_(colour),
        halves_{THalf(*this, 0), THalf(*this, 1)} {
    namespace bmp = graphics::bmp_format;
    rowBytes_ = bmp::RowBytes(32, 2 * static_cast<std::uint64_t>(width));
    const std::uint32_t offBits = bmp::PixelOffset(0);
    const auto imageSize =
        static_cast<std::uint32_t>(rowBytes_ * static_cast<std::uint64_t>(height));
    std::array<std::uint8_t, bmp::kFileHeaderBytes + bmp::kInfoHeaderBytes> header{};
    std::uint8_t* file = header.data();
    std::uint8_t* info = file + bmp::kFileHeaderBytes;
    graphics::le::PutU16(file + bmp::kBfType, bmp::kFileType);
    graphics::le::PutU32(file + bmp::kBfSize, offBits + imageSize);
    graphics::le::PutU32(file + bmp::kBfOffBits, offBits);
    graphics::le::PutU32(info + bmp::kBiSize, bmp::kInfoHeaderBytes);
    graphics::le::PutU32(info + bmp::kBiWidth, static_cast<std::uint32_t>(2 * width));
    graphics::le::PutU32(info + bmp::kBiHeight, static_cast<std::uint32_t>(height));
    graphics::le::PutU16(info + bmp::kBiPlanes, 1);
    graphics::le::PutU16(info + bmp::kBiBitCount, 32);
    graphics::le::PutU32(info + bmp::kBiCompression, bmp::kBiRgb);
    graphics::le::PutU32(info + bmp::kBiSizeImage, imageSize);
    WriteAllAt(fd_, header, 0);
    pixelOffset_ = offBits;
    converted_.resize(4 * static_cast<std::size_t>(width));
  }
  graphics::TFrameSink& Left() override { return halves_[0]; }
  graphics::TFrameSink& Right() override { return halves_[1]; }

 private:
  class THalf final : public graphics::TFrameSink {
   public:
    THalf(TBitmapPair& pair, int half) : pair_(pair), half_(half) {}
    bool NeedsTopDown() const override { return false; }
    void PutRow(int y, const std::uint8_t* row) override { pair_.PutRow(half_, y, row); }
    void Finish() override { pair_.Finish(half_); }

   private:
    TBitmapPair& pair_;
    int half_;
  };

  void PutRow(int half, int y, const std::uint8_t* row) {
    if (y < 0 || y >= height_ || rows_[half] >= height_) {
      throw std::logic_error("BMP pair row outside the picture");
    }
    std::uint8_t* out = converted_.data();
    for (int x = 0; x < width_; ++x, row += 4, out += 4) {
      out[0] = row[0];
      out[1] = colour_ ? row[1] : row[0];
      out[2] = colour_ ? row[2] : row[0];
      out[3] = 0;
    }
    const std::uint64_t stored = static_cast<std::uint64_t>(height_ - 1 - y);
    WriteAllAt(
        fd_, converted_,
        pixelOffset_ + stored * rowBytes_ + static_cast<std::uint64_t>(half) * converted_.size());
    ++rows_[half];
  }

  void Finish(int half) {
    if (rows_[half] != height_) throw std::logic_error("frame finished before its last row");
  }

  int fd_;
  int width_;
  int height_;
  bool colour_;
  std::uint64_t rowBytes_ = 0;
  std::uint64_t pixelOffset_ = 0;
  std::vector<std::uint8_t> converted_;
  std::array<int, 2> rows_{};
  std::array<THalf, 2> halves_;
};

}  // namespace

std::unique_ptr<graphics::TFrameSink> MakeFrameWriter(TOutputType type, int fd, int width,
                                                      int height, const TWriteOptions& options) {
  CheckArguments(width, height, options);
  const TEncoderShape shape{width, height, options.Colour};
  return std::make_unique<TEncodedFrame>(MakeEncoder(type, fd, shape, options), shape);
}

std::unique_ptr<TPairWriter> MakePairWriter(TOutputType type, int fd, int width, int height,
                                            const TWriteOptions& options) {
  CheckArguments(width, height, options);
  switch (type) {
    case TOutputType::Bmp:
      return std::make_unique<TBitmapPair>(fd, width, height, options.Colour);
    case TOutputType::Jps:
      return MakeJpsWriter(fd, width, height, options);
    case TOutputType::Mpo:
      return MakeMpoWriter(fd, width, height, options);
    default: {
      const TEncoderShape shape{2 * width, height, options.Colour};
      return std::make_unique<TSideBySide>(MakeEncoder(type, fd, shape, options), width, height,
                                           options.Colour);
    }
  }
}

}  // namespace formats

#include "formats/writers.h"

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/exceptions.h"
#include "formats/fd_output.h"
#include "formats/frame_sinks.h"
#include "formats/halved_frames.h"
#include "formats/jpeg_encoder.h"
#include "formats/mpo_writer.h"
#include "formats/png_encoder.h"
#include "formats/threaded_encoder.h"
#include "formats/tiff_encoder.h"
#include "formats/webp_encoder.h"
#include "graphics/bmp_format.h"
#include "graphics/bmp_writer.h"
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

// Frames of no rows, written as nothing at all.
class TNoPair final : public TPairWriter {
 public:
  graphics::TFrameSink& Left() override { return none_; }
  graphics::TFrameSink& Right() override { return none_; }

 private:
  class TNoRows final : public graphics::TFrameSink {
   public:
    bool NeedsTopDown() const override { return false; }
    void PutRow(int, const std::uint8_t*) override {
      throw std::logic_error("a row for an empty picture's pair");
    }
    void Finish() override {}
  };
  TNoRows none_;
};

std::unique_ptr<TJpegEncoder> MakeJpegEncoder(int fd, const TEncoderShape& shape,
                                              const TWriteOptions& options) {
  auto encoder = std::make_unique<TJpegEncoder>(fd, shape, options.Quality);
  encoder->WriteExif(options.Metadata.Exif);
  encoder->WriteIcc(options.Metadata.Icc);
  return encoder;
}

// PNG and TIFF spread their pieces over the shared cores themselves; JPEG
// compresses in one stream, on a thread of its own fed through a ring.
std::unique_ptr<TRowEncoder> MakeEncoder(TOutputType type, int fd, const TEncoderShape& shape,
                                         const TWriteOptions& options) {
  switch (type) {
    case TOutputType::Png:
      return MakePngEncoder(fd, shape, options.Metadata);
    case TOutputType::Jpeg:
      return OnOwnThread(MakeJpegEncoder(fd, shape, options), shape.RowBytes());
    case TOutputType::Tiff:
      return MakeTiffEncoder(fd, shape, options.Metadata);
    case TOutputType::WebP:
      return MakeWebpEncoder(fd, shape, {options.Quality, options.Lossless, options.Metadata});
    default:
      throw std::invalid_argument("no row encoder for this output type");
  }
}

// The stereo descriptor of a JPS file, after its "_JPSJPS_" identifier:
//   @8 descriptor length u16 (4), @10 separation, @11 flags (bit 0 half
//   height, bit 1 half width; bit 2 "left field first" unset: the right
//   eye's frame comes first), @12 layout 2 = side by side, 3 = over and
//   under, @13 type 1 = stereo, @14 comment length u16 (0). Big-endian.
constexpr std::array<std::uint8_t, 16> JpsDescriptor(TPairLayout layout) {
  const std::uint8_t flags = (HalvesHeight(layout) ? 1 : 0) | (HalvesWidth(layout) ? 2 : 0);
  const std::uint8_t arrangement = OneAboveOther(layout) ? 3 : 2;
  return {'_', 'J', 'P', 'S', 'J', 'P', 'S', '_', 0, 4, 0, flags, arrangement, 1, 0, 0};
}
constexpr int kApp3 = 0xE3;

// The picture two frames of width x height make in `layout`.
TEncoderShape PictureShape(TPairLayout layout, int width, int height, bool colour) {
  return OneAboveOther(layout) ? TEncoderShape{width, 2 * height, colour}
                               : TEncoderShape{2 * width, height, colour};
}

// Two frames, each at the size it has in the picture, into one encoder.
std::unique_ptr<TPairWriter> Arranged(std::unique_ptr<TRowEncoder> encoder, TPairLayout layout,
                                      int fd, int width, int height, bool colour, TEye first) {
  if (OneAboveOther(layout)) {
    return std::make_unique<TOneAboveOther>(std::move(encoder), width, height, colour, fd, first);
  }
  return std::make_unique<TSideBySide>(std::move(encoder), width, height, colour, first);
}

std::unique_ptr<TPairWriter> MakeJpsWriter(TPairLayout layout, int fd, int width, int height,
                                           const TWriteOptions& options) {
  const TEncoderShape shape = PictureShape(layout, width, height, options.Colour);
  auto encoder = MakeJpegEncoder(fd, shape, options);
  encoder->WriteMarker(kApp3, JpsDescriptor(layout));
  return Arranged(OnOwnThread(std::move(encoder), shape.RowBytes()), layout, fd, width, height,
                  options.Colour, TEye::Right);
}

// A 32-bit BMP of both frames: the headers first, then each frame row
// straight to where it lies in the bottom-up pixel block, so rows may come
// in any order and nothing is held but one converted row.
class TBitmapPair final : public TPairWriter {
 public:
  TBitmapPair(int fd, int width, int height, bool colour, bool oneAboveOther)
      : fd_(fd),
        width_(width),
        height_(height),
        colour_(colour),
        oneAboveOther_(oneAboveOther),
        halves_{THalf(*this, 0), THalf(*this, 1)} {
    namespace bmp = graphics::bmp_format;
    const TEncoderShape picture = PictureShape(
        oneAboveOther ? TPairLayout::TopAndBottom : TPairLayout::SideBySide, width, height, true);
    pictureHeight_ = picture.Height;
    rowBytes_ = bmp::RowBytes(32, static_cast<std::uint64_t>(picture.Width));
    // A pair is a new 32-bit picture: the window's own header, no table.
    const std::string header = graphics::BitmapFileHeaders(picture.Width, picture.Height, {});
    WriteAllAt(fd_, {reinterpret_cast<const std::uint8_t*>(header.data()), header.size()}, 0);
    pixelOffset_ = bmp::PixelOffset(0);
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
    // The second frame lies below the first or to its right.
    const int pictureY = oneAboveOther_ ? half * height_ + y : y;
    const std::uint64_t across = oneAboveOther_ ? 0 : static_cast<std::uint64_t>(half);
    const std::uint64_t stored = static_cast<std::uint64_t>(pictureHeight_ - 1 - pictureY);
    WriteAllAt(fd_, converted_, pixelOffset_ + stored * rowBytes_ + across * converted_.size());
    ++rows_[half];
  }

  void Finish(int half) {
    if (rows_[half] != height_) throw std::logic_error("frame finished before its last row");
  }

  int fd_;
  int width_;
  int height_;
  bool colour_;
  bool oneAboveOther_;
  int pictureHeight_ = 0;
  std::uint64_t rowBytes_ = 0;
  std::uint64_t pixelOffset_ = 0;
  std::vector<std::uint8_t> converted_;
  std::array<int, 2> rows_{};
  std::array<THalf, 2> halves_;
};

std::uint64_t HeldBytesOf(TOutputType type, const TEncoderShape& shape,
                          const TWriteOptions& options) {
  if (type != TOutputType::WebP) return 0;
  CheckWebpSize(shape);
  return WebpHeldBytes(shape, options.Lossless);
}

// The options with a profile that misdescribes the output's colour left out.
TWriteOptions Fitted(const TWriteOptions& options) {
  TWriteOptions fitted = options;
  if (!IccFits(fitted.Metadata.Icc, fitted.Colour)) fitted.Metadata.Icc.clear();
  return fitted;
}

// Frames of width x height as each lies in the picture: halved already
// where the layout halves them.
std::unique_ptr<TPairWriter> MakeArrangedPair(TOutputType type, TPairLayout layout, int fd,
                                              int width, int height, const TWriteOptions& options) {
  switch (type) {
    case TOutputType::Bmp:
      return std::make_unique<TBitmapPair>(fd, width, height, options.Colour,
                                           OneAboveOther(layout));
    case TOutputType::Jps:
      return MakeJpsWriter(layout, fd, width, height, options);
    default: {
      const TEncoderShape shape = PictureShape(layout, width, height, options.Colour);
      return Arranged(MakeEncoder(type, fd, shape, options), layout, fd, width, height,
                      options.Colour, TEye::Left);
    }
  }
}

// Each frame halved on its way into a pair of half-size frames.
class THalvedPair final : public TPairWriter {
 public:
  THalvedPair(std::unique_ptr<TPairWriter> pair, TPairLayout layout, int width, int height,
              bool colour)
      : pair_(std::move(pair)) {
    graphics::TFrameSink* const targets[] = {&pair_->Left(), &pair_->Right()};
    for (int i = 0; i < 2; ++i) {
      if (HalvesWidth(layout)) {
        halves_[i] = std::make_unique<THalvedAcross>(*targets[i], width, colour);
      } else {
        halves_[i] = std::make_unique<THalvedDown>(*targets[i], width, height, colour);
      }
    }
  }
  graphics::TFrameSink& Left() override { return *halves_[0]; }
  graphics::TFrameSink& Right() override { return *halves_[1]; }

 private:
  std::unique_ptr<TPairWriter> pair_;
  std::array<std::unique_ptr<graphics::TFrameSink>, 2> halves_;
};

}  // namespace

std::unique_ptr<graphics::TFrameSink> MakeFrameWriter(TOutputType type, int fd, int width,
                                                      int height, const TWriteOptions& given) {
  CheckArguments(width, height, given);
  const TWriteOptions options = Fitted(given);
  const TEncoderShape shape{width, height, options.Colour};
  return std::make_unique<TEncodedFrame>(MakeEncoder(type, fd, shape, options), shape);
}

std::unique_ptr<TPairWriter> MakePairWriter(TOutputType type, TPairLayout layout, int fd, int width,
                                            int height, const TWriteOptions& given) {
  // An empty picture's BMP pair is an empty file, as each of its frames is.
  if (type == TOutputType::Bmp && (width == 0 || height == 0)) return std::make_unique<TNoPair>();
  CheckArguments(width, height, given);
  const TWriteOptions options = Fitted(given);
  if (type == TOutputType::Mpo) {
    if (layout != TPairLayout::SideBySide) throw std::invalid_argument("an MPO pair has no layout");
    return MakeMpoWriter(fd, width, height, options);
  }
  const int placedWidth = HalvesWidth(layout) ? HalfOf(width) : width;
  const int placedHeight = HalvesHeight(layout) ? HalfOf(height) : height;
  auto pair = MakeArrangedPair(type, layout, fd, placedWidth, placedHeight, options);
  if (placedWidth == width && placedHeight == height) return pair;
  return std::make_unique<THalvedPair>(std::move(pair), layout, width, height, options.Colour);
}

std::uint64_t FrameWriterHeldBytes(TOutputType type, int width, int height,
                                   const TWriteOptions& options) {
  return HeldBytesOf(type, {width, height, options.Colour}, options);
}

std::uint64_t PairWriterHeldBytes(TOutputType type, TPairLayout layout, int width, int height,
                                  const TWriteOptions& options) {
  const int placedWidth = HalvesWidth(layout) ? HalfOf(width) : width;
  const int placedHeight = HalvesHeight(layout) ? HalfOf(height) : height;
  return HeldBytesOf(type, PictureShape(layout, placedWidth, placedHeight, options.Colour),
                     options);
}

}  // namespace formats

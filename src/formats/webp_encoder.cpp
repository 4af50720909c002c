#include "formats/webp_encoder.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <stdexcept>
#include <vector>

#include "formats/exceptions.h"
#include "formats/fd_output.h"
#include "graphics/exceptions.h"

namespace formats {
namespace {

static_assert(kWebpMaxDimension == WEBP_MAX_DIMENSION);

// libwebp's tables, its per-macroblock state and its threads' stacks.
constexpr std::uint64_t kLibraryBaseBytes = std::uint64_t{16} << 20;
// Lossy: the YUV 4:2:0 planes converted from the ARGB picture, the tokens
// and the partitions, kept in memory until the picture is done; noise at
// quality 95 took 10 bytes a pixel beside the picture.
constexpr std::uint64_t kLossyBytesPerPixel = 12;
// Lossless: a copy of the ARGB pixels for the transforms, the hash chain,
// two sets of backward references of 8 bytes a pixel at worst, and the
// bitstream, all held at once (about half of it was seen in use).
constexpr std::uint64_t kLosslessBytesPerPixel = 32;
// libwebp's effort for lossless (method 4, quality 75), its own default.
constexpr int kLosslessLevel = 6;
constexpr int kLossyMethod = 4;

int WriteToOutput(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
  return static_cast<TFdOutput*>(picture->custom_ptr)->TryAppend(data, size) ? 1 : 0;
}

int WriteToMemory(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
  return WebPMemoryWrite(data, size, picture);
}

// The bitstream with the input's EXIF and ICC chunks beside it, assembled
// by libwebp's mux: the chunks must come in the container's order.
std::vector<std::uint8_t> WithChunks(const WebPMemoryWriter& encoded, const TMetadata& metadata,
                                     bool colour) {
  const WebPData bitstream{encoded.mem, encoded.size};
  WebPMux* mux = WebPMuxCreate(&bitstream, 0);
  if (mux == nullptr) throw graphics::EOutOfMemory();
  bool ok = true;
  if (!metadata.Exif.empty()) {
    const WebPData exif{metadata.Exif.data(), metadata.Exif.size()};
    ok = WebPMuxSetChunk(mux, "EXIF", &exif, 0) == WEBP_MUX_OK;
  }
  if (ok && !metadata.Icc.empty() && IccFits(metadata.Icc, colour)) {
    const WebPData icc{metadata.Icc.data(), metadata.Icc.size()};
    ok = WebPMuxSetChunk(mux, "ICCP", &icc, 0) == WEBP_MUX_OK;
  }
  WebPData assembled;
  WebPDataInit(&assembled);
  ok = ok && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
  WebPMuxDelete(mux);
  std::vector<std::uint8_t> bytes(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  if (!ok) throw graphics::EOutOfMemory();
  return bytes;
}

class TWebpEncoder final : public TRowEncoder {
 public:
  TWebpEncoder(int fd, const TEncoderShape& shape, const TWebpSettings& settings)
      : output_(fd), shape_(shape), metadata_(settings.Metadata) {
    CheckWebpSize(shape);
    const bool configured =
        settings.Lossless
            ? WebPConfigInit(&config_) && WebPConfigLosslessPreset(&config_, kLosslessLevel)
            : WebPConfigPreset(&config_, WEBP_PRESET_PHOTO, static_cast<float>(settings.Quality));
    if (!configured) throw std::logic_error("libwebp does not match its headers");
    if (!settings.Lossless) config_.method = kLossyMethod;
    if (!WebPValidateConfig(&config_)) throw std::invalid_argument("WebP settings out of range");
    if (!WebPPictureInit(&picture_)) throw std::logic_error("libwebp does not match its headers");
    picture_.use_argb = 1;
    picture_.width = shape.Width;
    picture_.height = shape.Height;
    if (!WebPPictureAlloc(&picture_)) throw graphics::EOutOfMemory();
    if (HasChunks()) {
      // Chunks go beside the bitstream, so it is encoded into memory first.
      WebPMemoryWriterInit(&memory_);
      picture_.writer = WriteToMemory;
      picture_.custom_ptr = &memory_;
    } else {
      picture_.writer = WriteToOutput;
      picture_.custom_ptr = &output_;
    }
  }
  ~TWebpEncoder() override {
    WebPPictureFree(&picture_);
    WebPMemoryWriterClear(&memory_);
  }
  TWebpEncoder(const TWebpEncoder&) = delete;
  TWebpEncoder& operator=(const TWebpEncoder&) = delete;

  void WriteRow(const std::uint8_t* packed) override {
    if (next_ >= shape_.Height) throw std::logic_error("WebP row past the picture");
    std::uint32_t* out = picture_.argb + static_cast<std::size_t>(picture_.argb_stride) *
                                             static_cast<std::size_t>(next_);
    for (int x = 0; x < shape_.Width; ++x) {
      const std::uint32_t r = packed[0];
      const std::uint32_t g = shape_.Colour ? packed[1] : r;
      const std::uint32_t b = shape_.Colour ? packed[2] : r;
      packed += shape_.Channels();
      *out++ = 0xFF000000u | r << 16 | g << 8 | b;
    }
    ++next_;
  }

  void Finish() override {
    if (next_ != shape_.Height) throw std::logic_error("WebP picture finished before its last row");
    const bool encoded = WebPEncode(&config_, &picture_) != 0;
    const WebPEncodingError error = picture_.error_code;
    // The picture is no longer needed, whatever came of it.
    WebPPictureFree(&picture_);
    if (!encoded) {
      if (error == VP8_ENC_ERROR_OUT_OF_MEMORY || error == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY) {
        throw graphics::EOutOfMemory();
      }
      throw output_.Failure();
    }
    if (HasChunks()) output_.Append(WithChunks(memory_, metadata_, shape_.Colour));
    output_.Flush();
  }

 private:
  bool HasChunks() const { return !metadata_.Exif.empty() || !metadata_.Icc.empty(); }

  TFdOutput output_;
  TEncoderShape shape_;
  TMetadata metadata_;
  WebPMemoryWriter memory_{};
  WebPConfig config_{};
  WebPPicture picture_{};
  int next_ = 0;
};

}  // namespace

void CheckWebpSize(const TEncoderShape& shape) {
  if (shape.Width > kWebpMaxDimension || shape.Height > kWebpMaxDimension) {
    throw EUnwritablePicture::TooLargeForWebp();
  }
}

std::uint64_t WebpHeldBytes(const TEncoderShape& shape, bool lossless) {
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(shape.Width) * static_cast<std::uint64_t>(shape.Height);
  if (pixels == 0) return 0;
  return 4 * pixels + kLibraryBaseBytes +
         (lossless ? kLosslessBytesPerPixel : kLossyBytesPerPixel) * pixels;
}

std::unique_ptr<TRowEncoder> MakeWebpEncoder(int fd, const TEncoderShape& shape,
                                             const TWebpSettings& settings) {
  return std::make_unique<TWebpEncoder>(fd, shape, settings);
}

}  // namespace formats

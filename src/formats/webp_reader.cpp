#include "formats/webp_reader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "formats/errors.h"
#include "formats/metadata.h"
#include "formats/orientation.h"
#include "graphics/exceptions.h"

namespace formats {
namespace {

constexpr char kFormat[] = "WebP";

class TWebpSource final : public graphics::TRowSource {
 public:
  explicit TWebpSource(std::unique_ptr<TInput> input);
  TWebpSource(const TWebpSource&) = delete;
  TWebpSource& operator=(const TWebpSource&) = delete;

  const graphics::TRowPicture& Picture() const override { return picture_; }
  std::uint64_t HeldBytes(graphics::TRowOrder) const override { return held_; }
  void ReadRows(graphics::TRowSink& sink, graphics::TRowOrder order) override;
  int Orientation() const;
  void ReadMetadata(TMetadata& metadata) const;

 private:
  std::uint64_t LibraryBytes() const;

  std::unique_ptr<TInput> input_;
  std::vector<std::uint8_t> storage_;
  std::span<const std::uint8_t> bytes_;
  // Deleted also when the constructor fails half way.
  struct TDemux {
    WebPDemuxer* Demux = nullptr;
    WebPIterator Iterator{};
    ~TDemux() {
      if (Iterator.frame_num > 0) WebPDemuxReleaseIterator(&Iterator);
      WebPDemuxDelete(Demux);
    }
  } demuxed_;
  WebPDemuxer*& demux_ = demuxed_.Demux;
  WebPIterator& iterator_ = demuxed_.Iterator;
  graphics::TRowPicture picture_;
  std::uint64_t held_ = 0;
};

// libwebp's own buffers while it decodes the frame: a lossless bitstream
// has 4 bytes a pixel of its own and a few rows more; a lossy one some
// macroblock rows, and with alpha its plane plus up to 4 bytes a pixel for
// a losslessly coded one. Its tables and structures come on top.
std::uint64_t TWebpSource::LibraryBytes() const {
  constexpr std::uint64_t kTablesBytes = std::uint64_t{16} << 20;
  constexpr std::uint64_t kLosslessRows = 17, kLossyBytesPerColumn = 256;
  const auto width = static_cast<std::uint64_t>(iterator_.width);
  const std::uint64_t pixels = width * static_cast<std::uint64_t>(iterator_.height);
  WebPBitstreamFeatures features;
  const bool lossless = WebPGetFeatures(iterator_.fragment.bytes, iterator_.fragment.size,
                                        &features) == VP8_STATUS_OK &&
                        features.format == 2;
  if (lossless) return kTablesBytes + 4 * (pixels + kLosslessRows * width);
  return kTablesBytes + kLossyBytesPerColumn * width + (iterator_.has_alpha ? 5 * pixels : 0);
}

TWebpSource::TWebpSource(std::unique_ptr<TInput> input) : input_(std::move(input)) {
  bytes_ = WholeInput(*input_, storage_, kWebpMaxFileBytes, [] { ThrowTooLarge(kFormat); });
  const WebPData data{bytes_.data(), bytes_.size()};
  WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
  demux_ = WebPDemuxPartial(&data, &state);
  if (state == WEBP_DEMUX_PARSE_ERROR) ThrowCorrupt(kFormat);
  if (demux_ == nullptr || state != WEBP_DEMUX_DONE) {
    // Short of what the RIFF header claims is a cut file; all there and
    // still no picture is a broken one.
    const std::uint64_t claimed =
        bytes_.size() >= 8 ? (std::uint64_t{bytes_[4]} | std::uint64_t{bytes_[5]} << 8 |
                              std::uint64_t{bytes_[6]} << 16 | std::uint64_t{bytes_[7]} << 24) +
                                 8
                           : UINT64_MAX;
    if (bytes_.size() < claimed) ThrowTruncated(kFormat);
    ThrowCorrupt(kFormat);
  }
  CheckPictureSize(kFormat, WebPDemuxGetI(demux_, WEBP_FF_CANVAS_WIDTH),
                   WebPDemuxGetI(demux_, WEBP_FF_CANVAS_HEIGHT));
  picture_.Width = static_cast<int>(WebPDemuxGetI(demux_, WEBP_FF_CANVAS_WIDTH));
  picture_.Height = static_cast<int>(WebPDemuxGetI(demux_, WEBP_FF_CANVAS_HEIGHT));
  picture_.SourceFormat = graphics::pf24bit;
  if (!WebPDemuxGetFrame(demux_, 1, &iterator_)) ThrowCorrupt(kFormat);
  // The demuxer has checked that the frame lies on the canvas; a frame that
  // does not is a broken file all the same.
  if (iterator_.x_offset < 0 || iterator_.y_offset < 0 || iterator_.width <= 0 ||
      iterator_.height <= 0 || iterator_.x_offset + iterator_.width > picture_.Width ||
      iterator_.y_offset + iterator_.height > picture_.Height) {
    ThrowCorrupt(kFormat);
  }
  // The file read whole and the canvas at 3 bytes a pixel, beside libwebp's.
  held_ = storage_.size() +
          std::uint64_t{3} * static_cast<std::uint64_t>(picture_.Width) *
              static_cast<std::uint64_t>(picture_.Height) +
          LibraryBytes();
}

int TWebpSource::Orientation() const {
  WebPChunkIterator chunk;
  if (!WebPDemuxGetChunk(demux_, "EXIF", 1, &chunk)) return 1;
  const int orientation = OrientationFromExifChunk({chunk.chunk.bytes, chunk.chunk.size});
  WebPDemuxReleaseChunkIterator(&chunk);
  return orientation;
}

void TWebpSource::ReadMetadata(TMetadata& metadata) const {
  WebPChunkIterator chunk;
  if (WebPDemuxGetChunk(demux_, "EXIF", 1, &chunk)) {
    metadata.Exif = UprightExif({chunk.chunk.bytes, chunk.chunk.size});
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  if (WebPDemuxGetChunk(demux_, "ICCP", 1, &chunk)) {
    if (chunk.chunk.size <= kMaxIccBytes) {
      metadata.Icc.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    }
    WebPDemuxReleaseChunkIterator(&chunk);
  }
}

[[noreturn]] void ThrowStatus(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
      ThrowTruncated(kFormat);
    case VP8_STATUS_OUT_OF_MEMORY:
      throw graphics::EOutOfMemory();
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      ThrowUnsupported(kFormat);
    default:
      ThrowCorrupt(kFormat);
  }
}

void TWebpSource::ReadRows(graphics::TRowSink& sink, graphics::TRowOrder) {
  const std::size_t stride = std::size_t{3} * static_cast<std::size_t>(picture_.Width);
  const std::size_t canvasBytes = stride * static_cast<std::size_t>(picture_.Height);
  std::unique_ptr<std::uint8_t[]> canvas;
  try {
    canvas = std::make_unique_for_overwrite<std::uint8_t[]>(canvasBytes);
  } catch (const std::bad_alloc&) {
    throw graphics::EOutOfMemory();
  }
  // Only a frame smaller than its canvas leaves pixels to be black.
  if (iterator_.width != picture_.Width || iterator_.height != picture_.Height) {
    std::memset(canvas.get(), 0, canvasBytes);
  }
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) ThrowUnsupported(kFormat);
  config.output.colorspace = MODE_BGR;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = canvas.get() + stride * static_cast<std::size_t>(iterator_.y_offset) +
                              std::size_t{3} * static_cast<std::size_t>(iterator_.x_offset);
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = stride * static_cast<std::size_t>(iterator_.height - 1) +
                              std::size_t{3} * static_cast<std::size_t>(iterator_.width);
  const VP8StatusCode status =
      WebPDecode(iterator_.fragment.bytes, iterator_.fragment.size, &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) ThrowStatus(status);
  // A bitstream whose own size differs from its frame's is a broken file.
  if (config.output.width != iterator_.width || config.output.height != iterator_.height) {
    ThrowCorrupt(kFormat);
  }
  for (int y = 0; y < picture_.Height; ++y) {
    if (!sink.WantsRow(y)) continue;
    const std::uint8_t* from = canvas.get() + stride * static_cast<std::size_t>(y);
    std::uint8_t* to = sink.RowBuffer(y);
    for (int x = 0; x < picture_.Width; ++x, from += 3, to += 4) {
      std::memcpy(to, from, 3);
      to[3] = 0;
    }
    sink.RowDone(y);
  }
}

}  // namespace

std::unique_ptr<graphics::TRowSource> OpenWebpRows(std::unique_ptr<TInput> input,
                                                   TMetadata* metadata) {
  auto decoder = std::make_unique<TWebpSource>(std::move(input));
  if (metadata != nullptr) decoder->ReadMetadata(*metadata);
  const int orientation = decoder->Orientation();
  return Oriented(std::move(decoder), orientation);
}

}  // namespace formats

#include "film/input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <new>
#include <utility>

#include "film/film.h"
#include "film/log_watch.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace film {

namespace {

// Below this the prober is guessing: a score a few stray bytes can reach.
constexpr int kLeastProbeScore = AVPROBE_SCORE_RETRY + 1;

// Clockwise quarter turns that show the frame upright. The display matrix
// holds the counter-clockwise angle the frame was turned by; a mirrored
// matrix is shown unmirrored.
int QuarterTurnsOf(const AVStream& stream) {
  const auto* matrix = reinterpret_cast<const std::int32_t*>(
      av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
  if (!matrix) return 0;
  const double angle = av_display_rotation_get(matrix);
  if (std::isnan(angle)) return 0;
  const long turns = std::lround(-angle / 90.0);
  return static_cast<int>(((turns % 4) + 4) % 4);
}

bool FullRange(const AVFrame& frame) {
  switch (frame.format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
      return true;
    default:
      return CodedValue(frame.color_range) == AVCOL_RANGE_JPEG;
  }
}

// An untagged matrix is taken as players take it: BT.709 from HD up, BT.601
// below.
int SwsMatrixOf(const AVFrame& frame) {
  switch (CodedValue(frame.colorspace)) {
    case AVCOL_SPC_BT709:
      return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
      return SWS_CS_FCC;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M:
      return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return SWS_CS_BT2020;
    default:
      return frame.height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  }
}

// Damage that stops a frame-threaded decoder trips an assertion inside
// FFmpeg 5.1 and aborts the process (MPEG-4 Part 2 does so on a few flipped
// bits). The decoders below stop cleanly on it; every other decoder works
// on slices of one frame at a time instead.
bool FrameThreadsHold(AVCodecID codec) {
  switch (codec) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_VP8:
    case AV_CODEC_ID_VP9:
      return true;
    default:
      return false;
  }
}

bool WithinLimits(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
         static_cast<long long>(width) * height <= kMaxPixels;
}

// An EBML variable-size number at `at`: its value and length, or length 0.
// An all-ones size means unknown and reads as -1.
std::pair<std::int64_t, int> ReadVint(const std::uint8_t* bytes, int size, int at, bool id) {
  if (at >= size || bytes[at] == 0) return {0, 0};
  int length = 1;
  while (!(bytes[at] & (0x80 >> (length - 1)))) ++length;
  if (at + length > size) return {0, 0};
  std::int64_t value = id ? bytes[at] : bytes[at] & (0xFF >> length);
  bool allOnes = value == (0xFF >> length);
  for (int i = 1; i < length; ++i) {
    value = value << 8 | bytes[at + i];
    allOnes = allOnes && bytes[at + i] == 0xFF;
  }
  return {allOnes && !id ? -1 : value, length};
}

// Where a Matroska file's Segment says it ends, -1 when it does not say:
// the demuxer stops quietly at the end of a cut file, and only this size
// (written last, at the front) tells.
std::int64_t MatroskaEnd(int fd) {
  std::uint8_t bytes[256];
  const ssize_t got = pread(fd, bytes, sizeof bytes, 0);
  if (got <= 0) return -1;
  const int size = static_cast<int>(got);
  const auto [headerId, idLength] = ReadVint(bytes, size, 0, true);
  const auto [headerSize, sizeLength] = ReadVint(bytes, size, idLength, false);
  if (headerId != 0x1A45DFA3 || sizeLength == 0 || headerSize < 0) return -1;
  const std::int64_t segmentAt = idLength + sizeLength + headerSize;
  if (segmentAt >= size) return -1;
  const int at = static_cast<int>(segmentAt);
  const auto [segmentId, segmentIdLength] = ReadVint(bytes, size, at, true);
  const auto [segmentSize, segmentSizeLength] = ReadVint(bytes, size, at + segmentIdLength, false);
  if (segmentId != 0x18538067 || segmentSizeLength == 0 || segmentSize < 0) return -1;
  return segmentAt + segmentIdLength + segmentSizeLength + segmentSize;
}

}  // namespace

std::string ErrorText(int averror) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(averror, text, sizeof text);
  return text;
}

TFilmInput::TFilmInput(int fd, int threads) : io_(fd, false) {
  decoded_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!decoded_ || !packet_) {
    av_frame_free(&decoded_);
    av_packet_free(&packet_);
    throw std::bad_alloc();
  }
  try {
    Open();
    FindVideo();
    OpenDecoder(threads);
  } catch (...) {
    Release();
    throw;
  }
}

TFilmInput::~TFilmInput() { Release(); }

void TFilmInput::Release() {
  sws_freeContext(scaler_);
  scaler_ = nullptr;
  avcodec_free_context(&decoder_);
  // Unwatched first: another film's context may take the freed address.
  watch_.reset();
  avformat_close_input(&format_);
  av_frame_free(&decoded_);
  av_packet_free(&packet_);
}

void TFilmInput::Open() {
  const AVInputFormat* container = nullptr;
  const int score = av_probe_input_buffer2(io_.Context(), &container, "", nullptr, 0, 0);
  if (score < 0) throw EFilm(kStereoFilmNotAFilm, ErrorText(score));
  if (!container || score < kLeastProbeScore)
    throw EFilm(kStereoFilmNotAFilm, "no container recognised");
  format_ = avformat_alloc_context();
  if (!format_) throw std::bad_alloc();
  watch_.emplace(format_);
  format_->pb = io_.Context();
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Damage is refused, not passed over: a cut film must not pass as shorter.
  format_->error_recognition = AV_EF_EXPLODE;
  if (const int error = avformat_open_input(&format_, nullptr, container, nullptr); error < 0)
    // The container was recognised, so a failure past that is damage.
    throw EFilm(kStereoFilmCorrupt, ErrorText(error), 0);
  if (const int error = avformat_find_stream_info(format_, nullptr); error < 0)
    throw EFilm(kStereoFilmCorrupt, ErrorText(error), 0);
}

void TFilmInput::FindVideo() {
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    const AVStream& stream = *format_->streams[i];
    if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      video_ = static_cast<int>(i);
      break;
    }
  }
  if (video_ < 0) throw EFilm(kStereoFilmNoVideo, "no video stream");
  const AVCodecParameters& codec = *Video()->codecpar;
  if (!WithinLimits(codec.width, codec.height))
    throw EFilm(kStereoFilmUnsupported, "frame size " + std::to_string(codec.width) + " x " +
                                            std::to_string(codec.height) + " out of range");
  coded_ = {codec.width, codec.height};
  quarterTurns_ = QuarterTurnsOf(*Video());
  shown_ = quarterTurns_ % 2 ? TSize{coded_.Height, coded_.Width} : coded_;
}

void TFilmInput::OpenDecoder(int threads) {
  const AVStream& stream = *Video();
  const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
  if (!codec)
    throw EFilm(kStereoFilmUnsupported,
                std::string("no decoder for ") + avcodec_get_name(stream.codecpar->codec_id));
  decoder_ = avcodec_alloc_context3(codec);
  if (!decoder_) throw std::bad_alloc();
  if (const int error = avcodec_parameters_to_context(decoder_, stream.codecpar); error < 0)
    throw EFilm(kStereoFilmUnsupported, ErrorText(error));
  decoder_->pkt_timebase = stream.time_base;
  // Each frame thread holds frames of its own; a large film's decoding is
  // far quicker than its encoding, so two keep up with it.
  const long long pixels =
      static_cast<long long>(stream.codecpar->width) * std::max(stream.codecpar->height, 0);
  decoder_->thread_count = std::max(1, pixels > kLargeFramePixels ? std::min(threads, 2) : threads);
  decoder_->thread_type = FrameThreadsHold(stream.codecpar->codec_id)
                              ? FF_THREAD_FRAME | FF_THREAD_SLICE
                              : FF_THREAD_SLICE;
  decoder_->err_recognition = AV_EF_EXPLODE | AV_EF_CRCCHECK;
  if (const int error = avcodec_open2(decoder_, codec, nullptr); error < 0)
    throw EFilm(kStereoFilmUnsupported, ErrorText(error));
}

const AVStream* TFilmInput::Video() const { return format_->streams[video_]; }

TStereoFilmInfo TFilmInput::Info() const {
  const AVStream& stream = *Video();
  double seconds = 0;
  if (stream.duration > 0)
    seconds = static_cast<double>(stream.duration) * av_q2d(stream.time_base);
  else if (format_->duration > 0)
    seconds = static_cast<double>(format_->duration) / AV_TIME_BASE;
  return {shown_.Width, shown_.Height, stream.nb_frames > 0 ? stream.nb_frames : 0, seconds};
}

double TFilmInput::SecondsOf(std::int64_t pts) const {
  const AVStream& stream = *Video();
  if (pts == AV_NOPTS_VALUE) return lastSeconds_;
  const std::int64_t start = stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
  return static_cast<double>(pts - start) * av_q2d(stream.time_base);
}

void TFilmInput::Corrupt(const char* what, int averror, double at) const {
  std::string detail = what;
  if (averror < 0) detail += ": " + ErrorText(averror);
  throw EFilm(kStereoFilmCorrupt, detail, at < 0 ? 0 : at);
}

bool TFilmInput::Next(TBgrFrame& frame, const std::function<void(const AVPacket&)>& other) {
  for (;;) {
    if (Receive(frame)) return true;
    if (drained_) return false;
    if (flushing_) continue;
    const int read = av_read_frame(format_, packet_);
    if (read == AVERROR_EOF) {
      CheckComplete();
      flushing_ = true;
      if (const int error = avcodec_send_packet(decoder_, nullptr);
          error < 0 && error != AVERROR_EOF)
        Corrupt("decoding failed", error, lastSeconds_);
      continue;
    }
    if (read < 0) Corrupt("reading failed", read, lastSeconds_);
    // The demuxer logged damage it read past: frames are lost there.
    if (watch_->Errors() > 0) Corrupt("the container is damaged", 0, lastSeconds_);
    const bool corrupt = packet_->flags & AV_PKT_FLAG_CORRUPT;
    if (packet_->stream_index == video_) {
      const double at = packet_->pts == AV_NOPTS_VALUE ? lastSeconds_ : SecondsOf(packet_->pts);
      if (corrupt) Corrupt("a damaged packet", 0, at);
      ++packets_;
      if (packet_->pts != AV_NOPTS_VALUE)
        readEnd_ = std::max(readEnd_,
                            SecondsOf(packet_->pts + std::max<std::int64_t>(0, packet_->duration)));
      const int sent = avcodec_send_packet(decoder_, packet_);
      av_packet_unref(packet_);
      if (sent < 0 && sent != AVERROR(EAGAIN)) Corrupt("decoding failed", sent, at);
    } else {
      if (corrupt) Corrupt("a damaged packet", 0, lastSeconds_);
      other(*packet_);
      av_packet_unref(packet_);
    }
  }
}

// The demuxer's end of file may be the file's end cut short: the index
// promised more frames, or the reader failed.
void TFilmInput::CheckComplete() const {
  if (watch_->Errors() > 0) Corrupt("the container is damaged", 0, lastSeconds_);
  if (format_->pb && format_->pb->error < 0)
    Corrupt("reading failed", format_->pb->error, lastSeconds_);
  if (std::string(format_->iformat->name).find("matroska") != std::string::npos) {
    struct stat status {};
    const std::int64_t end = MatroskaEnd(io_.Fd());
    if (end > 0 && fstat(io_.Fd(), &status) == 0 && status.st_size < end)
      Corrupt("the file is cut short", 0, readEnd_);
  }
  const std::int64_t promised = Video()->nb_frames;
  if (promised > 0 && packets_ < promised)
    Corrupt(("the film ends after " + std::to_string(packets_) + " of " + std::to_string(promised) +
             " frames")
                .c_str(),
            0, lastSeconds_);
}

bool TFilmInput::Receive(TBgrFrame& frame) {
  const int got = avcodec_receive_frame(decoder_, decoded_);
  if (got == AVERROR(EAGAIN)) return false;
  if (got == AVERROR_EOF) {
    drained_ = true;
    return false;
  }
  if (got < 0) Corrupt("decoding failed", got, lastSeconds_);
  if (decoded_->decode_error_flags || (decoded_->flags & AV_FRAME_FLAG_CORRUPT))
    Corrupt("a damaged frame", 0, SecondsOf(decoded_->best_effort_timestamp));
  std::int64_t pts = decoded_->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = havePts_ ? lastPts_ + 1 : 0;
  // The encoders need strictly rising times; a repeated one moves up a tick.
  if (havePts_ && pts <= lastPts_) pts = lastPts_ + 1;
  havePts_ = true;
  lastPts_ = pts;
  lastSeconds_ = SecondsOf(pts);
  frame.Pts = pts;
  frame.Duration = decoded_->pkt_duration > 0 ? decoded_->pkt_duration : 0;
  frame.Seconds = lastSeconds_;
  Convert(*decoded_, frame);
  av_frame_unref(decoded_);
  return true;
}

// A frame whose size changes mid-stream is scaled to the stream's size, so
// the outputs keep one size. No accurate rounding: it would forgo
// swscale's fast YUV to RGB path, a third of the front end's time, for
// errors under a level.
void TFilmInput::Convert(const AVFrame& decoded, TBgrFrame& frame) {
  if (!WithinLimits(decoded.width, decoded.height))
    Corrupt("a frame out of range", 0, lastSeconds_);
  const int matrix = SwsMatrixOf(decoded);
  const int full = FullRange(decoded) ? 1 : 0;
  const int key[5] = {decoded.format, decoded.width, decoded.height, matrix, full};
  scaler_ = sws_getCachedContext(
      scaler_, decoded.width, decoded.height, static_cast<AVPixelFormat>(decoded.format),
      coded_.Width, coded_.Height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scaler_) Corrupt("a frame format the converter refuses", 0, lastSeconds_);
  if (!std::equal(std::begin(key), std::end(key), std::begin(scalerKey_))) {
    sws_setColorspaceDetails(scaler_, sws_getCoefficients(matrix), full,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    std::copy(std::begin(key), std::end(key), std::begin(scalerKey_));
  }
  const std::size_t bytes = static_cast<std::size_t>(coded_.Width) * coded_.Height * 3;
  frame.Width = shown_.Width;
  frame.Height = shown_.Height;
  frame.Bgr.resize(bytes + kConverterSlack);
  std::vector<std::uint8_t>& target = quarterTurns_ ? unturned_ : frame.Bgr;
  target.resize(bytes + kConverterSlack);
  std::uint8_t* planes[4] = {target.data(), nullptr, nullptr, nullptr};
  const int strides[4] = {coded_.Width * 3, 0, 0, 0};
  sws_scale(scaler_, decoded.data, decoded.linesize, 0, decoded.height, planes, strides);
  if (quarterTurns_)
    Rotate({unturned_.data(), coded_.Width * 3, coded_.Width, coded_.Height, 3}, quarterTurns_,
           {frame.Bgr.data(), shown_.Width * 3, shown_.Width, shown_.Height, 3});
}

}  // namespace film

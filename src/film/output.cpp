#include "film/output.h"

#include <algorithm>
#include <new>
#include <string>

#include "film/film.h"
#include "film/input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/stereo3d.h>
#include <libswscale/swscale.h>
}

namespace film {

namespace {

// x264's own middle ground of speed against size; CRF sets the quality.
constexpr const char* kX264Preset = "medium";

// H.264 leaves as limited-range 4:2:0, what every player shows alike. FFV1
// keeps everything: grey as full-range 4:4:4 (luma = grey, chroma neutral),
// colour as RGB.
AVPixelFormat PixelFormatOf(const TEncoding& encoding) {
  if (encoding.Codec == kStereoFilmFfv1)
    return encoding.Colour ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV444P;
  return AV_PIX_FMT_YUV420P;
}

// The compliance the muxers are held to: FFmpeg still calls some streams
// MP4 takes experimental (FLAC, Opus), and its stereo box unofficial.
constexpr int kCompliance = FF_COMPLIANCE_EXPERIMENTAL;

bool Copied(const AVFormatContext& output, const AVCodecParameters& codec) {
  switch (codec.codec_type) {
    case AVMEDIA_TYPE_AUDIO:
    case AVMEDIA_TYPE_SUBTITLE:
    case AVMEDIA_TYPE_DATA:
      return avformat_query_codec(output.oformat, codec.codec_id, kCompliance) == 1;
    case AVMEDIA_TYPE_ATTACHMENT:
      // Only Matroska keeps attached files (fonts of subtitles, covers).
      return std::string(output.oformat->name).find("matroska") != std::string::npos;
    default:
      return false;
  }
}

}  // namespace

TFilmOutput::TFilmOutput(const TStereoFilmOutput& where, const TFilmInput& input,
                         const TEncoding& encoding)
    : io_(where.Fd, true) {
  try {
    const char* container = where.Container == kStereoFilmMatroska ? "matroska" : "mp4";
    if (encoding.Codec == kStereoFilmFfv1 && where.Container != kStereoFilmMatroska)
      throw EFilm(kStereoFilmFailed, "FFV1 is written to Matroska only");
    if (avformat_alloc_output_context2(&format_, nullptr, container, nullptr) < 0 || !format_)
      throw std::bad_alloc();
    format_->pb = io_.Context();
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // MP4's muxer writes the stereo box (st3d) only when unofficial boxes are
    // allowed.
    format_->strict_std_compliance = kCompliance;
    picture_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!picture_ || !packet_) throw std::bad_alloc();
    OpenEncoder(input, encoding);
    TagStereo(encoding);
    AddCopiedStreams(input);
    CopyContainerTags(input);
    if (const int error = avformat_write_header(format_, nullptr); error < 0) WriteFailed(error);
    started_ = true;
  } catch (...) {
    Release();
    throw;
  }
}

TFilmOutput::~TFilmOutput() { Release(); }

void TFilmOutput::Release() {
  sws_freeContext(fromBgr_);
  fromBgr_ = nullptr;
  avcodec_free_context(&encoder_);
  av_frame_free(&picture_);
  av_packet_free(&packet_);
  avformat_free_context(format_);
  format_ = nullptr;
}

void TFilmOutput::OpenEncoder(const TFilmInput& input, const TEncoding& encoding) {
  const bool h264 = encoding.Codec != kStereoFilmFfv1;
  const AVCodec* codec =
      h264 ? avcodec_find_encoder_by_name("libx264") : avcodec_find_encoder(AV_CODEC_ID_FFV1);
  if (!codec) throw EFilm(kStereoFilmFailed, h264 ? "no libx264 encoder" : "no FFV1 encoder");
  const AVStream& in = *input.Video();
  encoder_ = avcodec_alloc_context3(codec);
  if (!encoder_) throw std::bad_alloc();
  const AVPixelFormat format = PixelFormatOf(encoding);
  size_ = format == AV_PIX_FMT_YUV420P ? EvenSize(encoding.Size) : encoding.Size;
  encoder_->width = size_.Width;
  encoder_->height = size_.Height;
  encoder_->pix_fmt = format;
  // The input's own clock, so that every frame keeps its time exactly.
  encoder_->time_base = in.time_base;
  encoder_->framerate = in.avg_frame_rate.num > 0 ? in.avg_frame_rate : in.r_frame_rate;
  encoder_->sample_aspect_ratio = in.codecpar->sample_aspect_ratio;
  const bool full = format != AV_PIX_FMT_YUV420P;
  encoder_->color_range = full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  encoder_->colorspace = format == AV_PIX_FMT_BGR0 ? AVCOL_SPC_RGB : AVCOL_SPC_BT709;
  // The input's primaries and transfer carry over where FFmpeg knows them;
  // a value outside an enum's range may not even be cast to it.
  const int primaries = CodedValue(in.codecpar->color_primaries);
  const int transfer = CodedValue(in.codecpar->color_trc);
  const bool knownPrimaries = primaries >= 0 && primaries < AVCOL_PRI_NB &&
                              av_color_primaries_name(static_cast<AVColorPrimaries>(primaries));
  const bool knownTransfer =
      transfer >= 0 && transfer < AVCOL_TRC_NB &&
      av_color_transfer_name(static_cast<AVColorTransferCharacteristic>(transfer));
  encoder_->color_primaries =
      knownPrimaries ? static_cast<AVColorPrimaries>(primaries) : AVCOL_PRI_UNSPECIFIED;
  encoder_->color_trc =
      knownTransfer ? static_cast<AVColorTransferCharacteristic>(transfer) : AVCOL_TRC_UNSPECIFIED;
  encoder_->thread_count = encoding.Threads > 0 ? encoding.Threads : 1;
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (h264) {
    av_dict_set(&options, "preset", kX264Preset, 0);
    av_dict_set_int(&options, "crf", encoding.Crf, 0);
    // Frame threads, a long look-ahead and many references each hold whole
    // frames: at 4K x264's defaults take 2 GB. Threads within a frame, a
    // short look-ahead and one reference take a quarter of it, for files a
    // few per cent larger.
    if (static_cast<long long>(size_.Width) * size_.Height > kLargeFramePixels)
      av_dict_set(&options, "x264-params", "sliced-threads=1:rc-lookahead=4:ref=1:bframes=1", 0);
  } else {
    // Version 3 codes slices in parallel and checks each by CRC.
    av_dict_set(&options, "level", "3", 0);
    av_dict_set(&options, "slicecrc", "1", 0);
  }
  const int opened = avcodec_open2(encoder_, codec, &options);
  av_dict_free(&options);
  if (opened < 0) throw EFilm(kStereoFilmFailed, "opening the encoder: " + ErrorText(opened));

  AVStream* out = avformat_new_stream(format_, nullptr);
  if (!out) throw std::bad_alloc();
  if (avcodec_parameters_from_context(out->codecpar, encoder_) < 0) throw std::bad_alloc();
  out->time_base = encoder_->time_base;
  out->avg_frame_rate = in.avg_frame_rate;
  out->r_frame_rate = in.r_frame_rate;
  out->sample_aspect_ratio = encoder_->sample_aspect_ratio;
  out->disposition = in.disposition;
  av_dict_copy(&out->metadata, in.metadata, 0);

  limitedRange_ = !full;
  picture_->format = format;
  picture_->width = size_.Width;
  picture_->height = size_.Height;
  picture_->color_range = encoder_->color_range;
  picture_->colorspace = encoder_->colorspace;
  if (av_frame_get_buffer(picture_, 0) < 0) throw std::bad_alloc();
}

// A pair layout tells players how to show it: the container's field
// (Matroska StereoMode, MP4 st3d) from the stream's side data, and the H.264
// frame-packing message from each frame's. Flipped, the right eye's view
// comes first: that is what the inverted flag says.
void TFilmOutput::TagStereo(const TEncoding& encoding) {
  switch (encoding.Layout) {
    case kStereoFilmSideBySide:
    case kStereoFilmSideBySideHalf:
      stereoType_ = AV_STEREO3D_SIDEBYSIDE;
      break;
    case kStereoFilmTopAndBottom:
    case kStereoFilmTopAndBottomHalf:
      stereoType_ = AV_STEREO3D_TOPBOTTOM;
      break;
    default:
      return;
  }
  stereoFlags_ = encoding.Flip ? AV_STEREO3D_FLAG_INVERT : 0;
  // MP4's box has no field for the order and is left out when the flag is
  // set: it says the layout alone. x264 writes no frame-packing message for
  // an inverted pair, rather than a wrong one (stereoFlags_ on the frames).
  const bool mp4 = std::string(format_->oformat->name) == "mp4";
  AVStereo3D* stereo = av_stereo3d_alloc();
  if (!stereo) throw std::bad_alloc();
  stereo->type = static_cast<AVStereo3DType>(stereoType_);
  stereo->flags = mp4 ? 0 : stereoFlags_;
  if (av_stream_add_side_data(format_->streams[0], AV_PKT_DATA_STEREO3D,
                              reinterpret_cast<std::uint8_t*>(stereo), sizeof *stereo) < 0) {
    av_free(stereo);
    throw std::bad_alloc();
  }
}

void TFilmOutput::AddCopiedStreams(const TFilmInput& input) {
  const AVFormatContext& in = *input.Format();
  streamOf_.assign(in.nb_streams, -1);
  baseOf_.assign(in.nb_streams, {0, 1});
  for (unsigned i = 0; i < in.nb_streams; ++i) {
    const AVStream& stream = *in.streams[i];
    if (static_cast<int>(i) == input.VideoIndex()) continue;
    if (!Copied(*format_, *stream.codecpar)) {
      // Sound and subtitles are never dropped: the film fails, naming them.
      const AVMediaType type = stream.codecpar->codec_type;
      if (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_SUBTITLE)
        throw EFilm(kStereoFilmFailed, std::string(avcodec_get_name(stream.codecpar->codec_id)) +
                                           " " + av_get_media_type_string(type) +
                                           " cannot be copied into " + format_->oformat->long_name +
                                           "; Matroska (.mkv) takes it");
      continue;
    }
    AVStream* out = avformat_new_stream(format_, nullptr);
    if (!out || avcodec_parameters_copy(out->codecpar, stream.codecpar) < 0) throw std::bad_alloc();
    // The input container's tag may mean something else in this one.
    out->codecpar->codec_tag = 0;
    out->time_base = stream.time_base;
    out->disposition = stream.disposition;
    av_dict_copy(&out->metadata, stream.metadata, 0);
    streamOf_[i] = out->index;
    baseOf_[i] = {stream.time_base.num, stream.time_base.den};
  }
}

void TFilmOutput::CopyContainerTags(const TFilmInput& input) {
  const AVFormatContext& in = *input.Format();
  av_dict_copy(&format_->metadata, in.metadata, 0);
  if (in.nb_chapters == 0) return;
  format_->chapters = static_cast<AVChapter**>(av_calloc(in.nb_chapters, sizeof(AVChapter*)));
  if (!format_->chapters) throw std::bad_alloc();
  for (unsigned i = 0; i < in.nb_chapters; ++i) {
    const AVChapter& chapter = *in.chapters[i];
    auto* copy = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!copy) throw std::bad_alloc();
    format_->chapters[format_->nb_chapters++] = copy;
    copy->id = chapter.id;
    copy->time_base = chapter.time_base;
    copy->start = chapter.start;
    copy->end = chapter.end;
    av_dict_copy(&copy->metadata, chapter.metadata, 0);
  }
}

TPlane TFilmOutput::GreyPlane() {
  if (av_frame_make_writable(picture_) < 0) throw std::bad_alloc();
  // Neutral chroma: the grey's luma alone decides the colour.
  if (picture_->format != AV_PIX_FMT_BGR0) {
    const int chromaRows = picture_->format == AV_PIX_FMT_YUV420P ? size_.Height / 2 : size_.Height;
    for (int plane = 1; plane < 3; ++plane)
      for (int y = 0; y < chromaRows; ++y)
        std::fill_n(picture_->data[plane] + y * picture_->linesize[plane],
                    picture_->format == AV_PIX_FMT_YUV420P ? size_.Width / 2 : size_.Width,
                    std::uint8_t{128});
  }
  return {picture_->data[0], picture_->linesize[0], size_.Width, size_.Height, 1};
}

void TFilmOutput::FillFromBgr(const TConstPlane& bgr) {
  if (av_frame_make_writable(picture_) < 0) throw std::bad_alloc();
  const auto format = static_cast<AVPixelFormat>(picture_->format);
  if (!fromBgr_) {
    fromBgr_ =
        sws_getContext(size_.Width, size_.Height, AV_PIX_FMT_BGR24, size_.Width, size_.Height,
                       format, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!fromBgr_) throw EFilm(kStereoFilmFailed, "no converter to the encoder's pixels");
    const int full = picture_->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    sws_setColorspaceDetails(fromBgr_, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(SWS_CS_ITU709), full, 0, 1 << 16, 1 << 16);
  }
  const std::uint8_t* planes[4] = {bgr.Data, nullptr, nullptr, nullptr};
  const int strides[4] = {static_cast<int>(bgr.Stride), 0, 0, 0};
  sws_scale(fromBgr_, planes, strides, 0, size_.Height, picture_->data, picture_->linesize);
}

void TFilmOutput::Encode(std::int64_t pts, std::int64_t duration) {
  picture_->pts = pts;
  // The packets' durations, which the encoder does not carry through: MP4
  // sizes its last sample and its edit list by them.
  if (duration > 0) durationOf_[pts] = duration;
  if (stereoType_ >= 0 && !av_frame_get_side_data(picture_, AV_FRAME_DATA_STEREO3D)) {
    AVStereo3D* stereo = av_stereo3d_create_side_data(picture_);
    if (!stereo) throw std::bad_alloc();
    stereo->type = static_cast<AVStereo3DType>(stereoType_);
    stereo->flags = stereoFlags_;
  }
  if (const int error = avcodec_send_frame(encoder_, picture_); error < 0)
    throw EFilm(kStereoFilmFailed, "encoding: " + ErrorText(error));
  Drain();
}

void TFilmOutput::Drain() {
  for (;;) {
    const int got = avcodec_receive_packet(encoder_, packet_);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
    if (got < 0) throw EFilm(kStereoFilmFailed, "encoding: " + ErrorText(got));
    if (const auto known = durationOf_.find(packet_->pts); known != durationOf_.end()) {
      packet_->duration = known->second;
      durationOf_.erase(known);
    }
    av_packet_rescale_ts(packet_, encoder_->time_base, format_->streams[0]->time_base);
    packet_->stream_index = 0;
    Write(packet_);
  }
}

void TFilmOutput::Copy(const AVPacket& packet) {
  const int in = packet.stream_index;
  if (in < 0 || in >= static_cast<int>(streamOf_.size()) || streamOf_[in] < 0) return;
  if (av_packet_ref(packet_, &packet) < 0) throw std::bad_alloc();
  packet_->stream_index = streamOf_[in];
  av_packet_rescale_ts(packet_, AVRational{baseOf_[in].first, baseOf_[in].second},
                       format_->streams[packet_->stream_index]->time_base);
  packet_->pos = -1;
  Write(packet_);
}

void TFilmOutput::Write(AVPacket* packet) {
  const int error = av_interleaved_write_frame(format_, packet);
  av_packet_unref(packet);
  if (error < 0) WriteFailed(error);
}

void TFilmOutput::Finish() {
  if (const int error = avcodec_send_frame(encoder_, nullptr); error < 0)
    throw EFilm(kStereoFilmFailed, "encoding: " + ErrorText(error));
  Drain();
  if (const int error = av_write_trailer(format_); error < 0) WriteFailed(error);
  avio_flush(format_->pb);
  if (format_->pb->error < 0) WriteFailed(format_->pb->error);
}

// Only a failure of the fd is a write failure; the muxer refusing what it
// was given is the module's own.
void TFilmOutput::WriteFailed(int averror) const {
  if (io_.Errno() != 0)
    throw EFilm(kStereoFilmWriteFailed, ErrorText(AVERROR(io_.Errno())), -1, io_.Errno(), io_.Fd());
  throw EFilm(kStereoFilmFailed, "writing: " + ErrorText(averror));
}

}  // namespace film

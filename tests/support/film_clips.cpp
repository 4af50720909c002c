/*
 * Draws a synthetic stereo scene in memory and has FFmpeg encode and mux it into a film file, with
 * an optional tone, title and chapter. WriteClip drives the rest: it opens the streams on one
 * TWriter, writes the header, feeds sound and pictures in turn, flushes the encoders and writes
 * the trailer. Pictures go from ClipViews through a BGR buffer and the converter to the encoder,
 * and Drain carries finished packets to the muxer. Video must be opened before sound, because the
 * stream numbers given to Drain assume that order.
 */
#include "support/film_clips.h"

#include <cmath>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace testing_support {

namespace {

constexpr int kSampleRate = 48000;

void Check(int error, const char* what) {
  if (error >= 0) return;
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  throw std::runtime_error(std::string(what) + ": " + text);
}

// Gives a background grey from 40 to 143: the wave adds up to 100 and two hash bits add 0 to 3, so
// it stays below the square's 200 and up. The hash takes x + 2 * index, so the noise slides two
// pixels left with each frame; its products wrap, which unsigned arithmetic allows.
std::uint8_t Texture(int x, int y, int index) {
  unsigned h =
      static_cast<unsigned>(x + 2 * index) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
  h = (h ^ (h >> 13)) * 1274126177u;
  const double wave = 0.5 * (1.0 + std::sin(0.15 * x + 0.1 * y + 0.5 * index));
  return static_cast<std::uint8_t>(40 + 100 * wave + ((h >> 16) & 0x03));
}

struct TWriter {
  AVFormatContext* Format = nullptr;
  AVCodecContext* Video = nullptr;
  AVCodecContext* Sound = nullptr;
  AVFrame* Picture = nullptr;
  AVFrame* Samples = nullptr;
  AVPacket* Packet = nullptr;
  SwsContext* Converter = nullptr;
  ~TWriter() {
    sws_freeContext(Converter);
    av_packet_free(&Packet);
    av_frame_free(&Picture);
    av_frame_free(&Samples);
    avcodec_free_context(&Video);
    avcodec_free_context(&Sound);
    // The file handle hangs off Format, so it is closed while Format still exists. It is null when
    // WriteClip failed before avio_open.
    if (Format && Format->pb) avio_closep(&Format->pb);
    avformat_free_context(Format);
  }
};

// Takes packets until the encoder wants more input (EAGAIN) or is flushed dry (EOF); both are
// normal ends. Emptying it after each frame sent leaves it room to accept the next.
void Drain(TWriter& w, AVCodecContext* codec, int stream) {
  for (;;) {
    const int got = avcodec_receive_packet(codec, w.Packet);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
    Check(got, "encoding");
    // Each frame lasts until the next one's time, so that MP4's edit list
    // shows the last one too.
    if (codec == w.Video)
      for (int i = 0; ClipMilliseconds(i) <= w.Packet->pts; ++i)
        if (ClipMilliseconds(i) == w.Packet->pts)
          w.Packet->duration = ClipMilliseconds(i + 1) - ClipMilliseconds(i);
    // Has to follow the duration step, which compares pts in the codec's milliseconds. The muxer
    // may have chosen another stream time base when the header was written.
    av_packet_rescale_ts(w.Packet, codec->time_base, w.Format->streams[stream]->time_base);
    w.Packet->stream_index = stream;
    Check(av_interleaved_write_frame(w.Format, w.Packet), "writing");
  }
}

void OpenVideo(TWriter& w, const TClipRecipe& recipe) {
  const AVCodec* codec = recipe.Codec == TClipCodec::kH264 ? avcodec_find_encoder_by_name("libx264")
                         : recipe.Codec == TClipCodec::kFfv1
                             ? avcodec_find_encoder(AV_CODEC_ID_FFV1)
                             : avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!codec) throw std::runtime_error("no video encoder");
  w.Video = avcodec_alloc_context3(codec);
  w.Video->width = recipe.Width;
  w.Video->height = recipe.Height;
  w.Video->pix_fmt = av_get_pix_fmt(recipe.PixelFormat.c_str());
  w.Video->time_base = {1, 1000};
  w.Video->framerate = {25, 1};
  w.Video->color_range = recipe.FullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  w.Video->colorspace = recipe.PixelFormat == "bgr0" ? AVCOL_SPC_RGB : AVCOL_SPC_BT709;
  w.Video->thread_count = 2;
  if (recipe.Codec == TClipCodec::kMpeg4) w.Video->qmin = w.Video->qmax = 2;
  // Such containers keep the codec headers once, outside the packets; the encoder has to know this
  // before avcodec_open2.
  if (w.Format->oformat->flags & AVFMT_GLOBALHEADER) w.Video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (recipe.Codec == TClipCodec::kH264) {
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set_int(&options, "crf", recipe.Crf, 0);
  }
  const int opened = avcodec_open2(w.Video, codec, &options);
  // Freed before the check, since Check may throw and TWriter does not own the dictionary.
  av_dict_free(&options);
  Check(opened, "opening the video encoder");
  AVStream* stream = avformat_new_stream(w.Format, nullptr);
  Check(avcodec_parameters_from_context(stream->codecpar, w.Video), "video parameters");
  stream->time_base = w.Video->time_base;
  if (recipe.Rotation) {
    auto* matrix = reinterpret_cast<std::int32_t*>(
        av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
    av_display_rotation_set(matrix, recipe.Rotation);
  }
  w.Picture = av_frame_alloc();
  w.Picture->format = w.Video->pix_fmt;
  w.Picture->width = recipe.Width;
  w.Picture->height = recipe.Height;
  Check(av_frame_get_buffer(w.Picture, 0), "a picture");
  w.Converter =
      sws_getContext(recipe.Width, recipe.Height, AV_PIX_FMT_BGR24, recipe.Width, recipe.Height,
                     w.Video->pix_fmt, SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  // The input is full-range BGR. The output's BT.709 coefficients and range go with the colorspace
  // and color_range set on the encoder, so change them together. The last three values are neutral
  // brightness, contrast and saturation.
  sws_setColorspaceDetails(w.Converter, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                           sws_getCoefficients(SWS_CS_ITU709), recipe.FullRange ? 1 : 0, 0, 1 << 16,
                           1 << 16);
}

void OpenSound(TWriter& w, const TClipRecipe& recipe) {
  const bool aac = recipe.Container == "mp4";
  const AVCodec* codec = avcodec_find_encoder(aac ? AV_CODEC_ID_AAC : AV_CODEC_ID_PCM_S16LE);
  w.Sound = avcodec_alloc_context3(codec);
  w.Sound->sample_fmt = aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
  w.Sound->sample_rate = kSampleRate;
  av_channel_layout_default(&w.Sound->ch_layout, 1);
  w.Sound->time_base = {1, kSampleRate};
  if (w.Format->oformat->flags & AVFMT_GLOBALHEADER) w.Sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  Check(avcodec_open2(w.Sound, codec, nullptr), "opening the audio encoder");
  AVStream* stream = avformat_new_stream(w.Format, nullptr);
  Check(avcodec_parameters_from_context(stream->codecpar, w.Sound), "audio parameters");
  stream->time_base = w.Sound->time_base;
  av_dict_set(&stream->metadata, "language", "eng", 0);
  w.Samples = av_frame_alloc();
  w.Samples->format = w.Sound->sample_fmt;
  // PCM has no fixed frame size and reports 0, so blocks of 960 samples, 20 ms, are used; AAC
  // dictates its own length.
  w.Samples->nb_samples = w.Sound->frame_size > 0 ? w.Sound->frame_size : 960;
  w.Samples->sample_rate = kSampleRate;
  av_channel_layout_copy(&w.Samples->ch_layout, &w.Sound->ch_layout);
  Check(av_frame_get_buffer(w.Samples, 0), "samples");
}

void AddTags(TWriter& w, std::int64_t endMs) {
  av_dict_set(&w.Format->metadata, "title", kClipTitle, 0);
  // avformat_free_context releases the chapters with FFmpeg's allocator, so the array and the
  // chapter must both come from it.
  w.Format->chapters = static_cast<AVChapter**>(av_calloc(1, sizeof(AVChapter*)));
  auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
  w.Format->chapters[0] = chapter;
  w.Format->nb_chapters = 1;
  chapter->id = 1;
  chapter->time_base = {1, 1000};
  chapter->start = 0;
  chapter->end = endMs;
  av_dict_set(&chapter->metadata, "title", kClipChapter, 0);
}

void WriteFrame(TWriter& w, const TClipRecipe& recipe, int index) {
  const TClipViews views = ClipViews(recipe, index);
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(recipe.Width) * recipe.Height * 3);
  // Bytes stand in BGR order: left 210 and right 100 at one pixel become 100, 100, 210.
  for (std::size_t i = 0; i < views.Left.size(); ++i) {
    bgr[3 * i] = bgr[3 * i + 1] = views.Right[i];
    bgr[3 * i + 2] = views.Left[i];
  }
  // The encoder may still hold a reference to the previous picture's buffer, which sws_scale would
  // otherwise overwrite.
  Check(av_frame_make_writable(w.Picture), "a picture");
  const std::uint8_t* planes[4] = {bgr.data(), nullptr, nullptr, nullptr};
  const int strides[4] = {3 * recipe.Width, 0, 0, 0};
  sws_scale(w.Converter, planes, strides, 0, recipe.Height, w.Picture->data, w.Picture->linesize);
  w.Picture->pts = ClipMilliseconds(index);
  Check(avcodec_send_frame(w.Video, w.Picture), "encoding video");
  Drain(w, w.Video, 0);
}

void WriteSound(TWriter& w, std::int64_t& samples, std::int64_t untilMs) {
  // Cross-multiplied to avoid rounding. For 47 ms and blocks of 960 the limit is 2256000: 0,
  // 960000 and 1920000 fall short, so three blocks go out and samples ends at 2880. The caller
  // keeps samples between calls, so time stamps and the tone's phase run on unbroken.
  while (samples * 1000 < untilMs * kSampleRate) {
    Check(av_frame_make_writable(w.Samples), "samples");
    for (int i = 0; i < w.Samples->nb_samples; ++i) {
      const double value =
          0.3 * std::sin(2 * M_PI * 440.0 * static_cast<double>(samples + i) / kSampleRate);
      if (w.Samples->format == AV_SAMPLE_FMT_FLTP)
        reinterpret_cast<float*>(w.Samples->data[0])[i] = static_cast<float>(value);
      else
        reinterpret_cast<std::int16_t*>(w.Samples->data[0])[i] =
            static_cast<std::int16_t>(value * 32767);
    }
    w.Samples->pts = samples;
    samples += w.Samples->nb_samples;
    Check(avcodec_send_frame(w.Sound, w.Samples), "encoding audio");
    Drain(w, w.Sound, w.Video ? 1 : 0);
  }
}

}  // namespace

// The times run 0, 47, 94, 120, so the gaps repeat as 47, 47, 26. They must strictly increase, as
// Drain finds a frame by its pts.
std::int64_t ClipMilliseconds(int index) { return 40LL * index + 7 * (index % 3); }

TClipViews ClipViews(const TClipRecipe& recipe, int index) {
  TClipViews views;
  const std::size_t pixels = static_cast<std::size_t>(recipe.Width) * recipe.Height;
  views.Left.resize(pixels);
  views.Right.resize(pixels);
  const int side = std::max(4, recipe.Height / 3);
  const int x0 = recipe.Width / 3 + index % 5, y0 = recipe.Height / 3;
  for (int y = 0; y < recipe.Height; ++y)
    for (int x = 0; x < recipe.Width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * recipe.Width + x;
      views.Left[at] = views.Right[at] = Texture(x, y, index);
      const bool inLeft = x >= x0 && x < x0 + side && y >= y0 && y < y0 + side;
      // Looking up x + Disparity puts the right view's square further left: at 64 x 48 with
      // disparity 3, frame 0 has it in columns 18 to 33, against 21 to 36 in the left view.
      // Shading counts from the square's own corner, so matching points have equal grey.
      const int xr = x + recipe.Disparity;
      const bool inRight = xr >= x0 && xr < x0 + side && y >= y0 && y < y0 + side;
      if (inLeft) views.Left[at] = static_cast<std::uint8_t>(200 + (x - x0 + y - y0) % 40);
      if (inRight) views.Right[at] = static_cast<std::uint8_t>(200 + (xr - x0 + y - y0) % 40);
    }
  return views;
}

void WriteClip(const TClipRecipe& recipe, const std::string& path) {
  TWriter w;
  Check(avformat_alloc_output_context2(&w.Format, nullptr, recipe.Container.c_str(), nullptr),
        "a container");
  w.Packet = av_packet_alloc();
  if (recipe.Video) OpenVideo(w, recipe);
  if (recipe.Audio) OpenSound(w, recipe);
  const std::int64_t endMs = ClipMilliseconds(recipe.Frames);
  if (recipe.Tags) AddTags(w, endMs);
  Check(avio_open(&w.Format->pb, path.c_str(), AVIO_FLAG_WRITE), "opening the file");
  Check(avformat_write_header(w.Format, nullptr), "the header");
  std::int64_t samples = 0;
  for (int i = 0; i < recipe.Frames; ++i) {
    if (w.Sound) WriteSound(w, samples, ClipMilliseconds(i + 1));
    if (w.Video) WriteFrame(w, recipe, i);
  }
  if (w.Video) {
    // A null frame starts the flush: packets the encoder held back for delay or reordering come
    // out and must reach the muxer before the trailer.
    Check(avcodec_send_frame(w.Video, nullptr), "flushing video");
    Drain(w, w.Video, 0);
  }
  if (w.Sound) {
    Check(avcodec_send_frame(w.Sound, nullptr), "flushing audio");
    Drain(w, w.Sound, w.Video ? 1 : 0);
  }
  Check(av_write_trailer(w.Format), "the trailer");
}

}  // namespace testing_support

/*
 * Reads a whole film into memory with FFmpeg so that tests can compare it with what they expect.
 * ReadFilm opens the file, notes its size, rate and tags, then goes through the packets once:
 * video packets give their times and go to the decoder, whose frames Receive turns into packed BGR
 * pictures, while audio packets are kept as they are. A TReader owns every FFmpeg object on the
 * way, so an exception from Check releases them too. SameTime compares times from two films whose
 * clocks may differ.
 */
#include "film_reader.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace film_test {

namespace {

// FFmpeg reports failure as a negative number. A stream index is zero or more, so the result of a
// stream search can be checked here as well.
void Check(int error, const char* what) {
  if (error < 0) throw std::runtime_error(std::string("reading back: ") + what);
}

struct TReader {
  AVFormatContext* Format = nullptr;
  AVCodecContext* Decoder = nullptr;
  AVPacket* Packet = av_packet_alloc();
  AVFrame* Frame = av_frame_alloc();
  SwsContext* Converter = nullptr;
  // Runs on a throw as well, when some members may still be null; each of these calls accepts
  // that.
  ~TReader() {
    sws_freeContext(Converter);
    av_frame_free(&Frame);
    av_packet_free(&Packet);
    avcodec_free_context(&Decoder);
    avformat_close_input(&Format);
  }
};

void Receive(TReader& r, TReadFilm& film) {
  // Takes every frame the decoder has ready. A negative result ends the loop, whether the decoder
  // wants more input or has reached its end.
  while (avcodec_receive_frame(r.Decoder, r.Frame) >= 0) {
    const AVFrame& f = *r.Frame;
    const bool full = f.color_range == AVCOL_RANGE_JPEG;
    // Returns the same converter while size and format stay the same and replaces it when they
    // change, so the result must be stored back. Source and target sizes are equal: only the pixel
    // format is converted.
    r.Converter = sws_getCachedContext(
        r.Converter, f.width, f.height, static_cast<AVPixelFormat>(f.format), f.width, f.height,
        AV_PIX_FMT_BGR24, SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    const int matrix = f.colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    // Set for each frame, as the converter may be new and the frame's range or matrix may differ.
    // The output is full range, with brightness 0 and contrast and saturation at 1 << 16, which is
    // 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(r.Converter, sws_getCoefficients(matrix), full ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(f.width) * f.height * 3);
    std::uint8_t* planes[4] = {bgr.data(), nullptr, nullptr, nullptr};
    // Rows are packed without padding, so pixel (x, y) starts at byte 3 * (y * width + x).
    const int strides[4] = {3 * f.width, 0, 0, 0};
    sws_scale(r.Converter, f.data, f.linesize, 0, f.height, planes, strides);
    film.Bgr.push_back(std::move(bgr));
    av_frame_unref(r.Frame);
  }
}

}  // namespace

bool SameTime(const TTime& a, const TTime& aStart, const TTime& b, const TTime& bStart) {
  if (av_cmp_q(a.Base, b.Base) == 0) return a.Pts - aStart.Pts == b.Pts - bStart.Pts;
  // Within a tick of the coarser clock: Matroska keeps milliseconds.
  const AVRational coarse = av_cmp_q(a.Base, b.Base) > 0 ? a.Base : b.Base;
  // Each stamp is rounded by itself, so a span can come out one tick off. With ticks of 1/90000 s
  // against milliseconds, 3003 becomes 33, and the other film may say 32, 33 or 34.
  const auto since = [&](const TTime& t, const TTime& start) {
    return av_rescale_q_rnd(t.Pts, t.Base, coarse, AV_ROUND_NEAR_INF) -
           av_rescale_q_rnd(start.Pts, start.Base, coarse, AV_ROUND_NEAR_INF);
  };
  return std::abs(since(a, aStart) - since(b, bStart)) <= 1;
}

TReadFilm ReadFilm(const std::string& path) {
  TReader r;
  TReadFilm film;
  Check(avformat_open_input(&r.Format, path.c_str(), nullptr, nullptr), "open");
  Check(avformat_find_stream_info(r.Format, nullptr), "stream info");
  const int video = av_find_best_stream(r.Format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // May be negative, as a film needs no sound. No packet then matches the index and Audio stays
  // empty.
  const int audio = av_find_best_stream(r.Format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  Check(video, "no video");
  const AVStream& stream = *r.Format->streams[video];
  film.Width = stream.codecpar->width;
  film.Height = stream.codecpar->height;
  film.FrameRateNum = stream.avg_frame_rate.num;
  film.FrameRateDen = stream.avg_frame_rate.den;
  if (const AVDictionaryEntry* title = av_dict_get(r.Format->metadata, "title", nullptr, 0))
    film.Title = title->value;
  if (r.Format->nb_chapters > 0)
    if (const AVDictionaryEntry* title =
            av_dict_get(r.Format->chapters[0]->metadata, "title", nullptr, 0))
      film.Chapter = title->value;
  const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
  r.Decoder = avcodec_alloc_context3(codec);
  Check(avcodec_parameters_to_context(r.Decoder, stream.codecpar), "parameters");
  Check(avcodec_open2(r.Decoder, codec, nullptr), "decoder");
  while (av_read_frame(r.Format, r.Packet) >= 0) {
    const AVStream& from = *r.Format->streams[r.Packet->stream_index];
    if (r.Packet->stream_index == video) {
      // What a player shows: the demuxer's discarded frames are not.
      if (!(r.Packet->flags & AV_PKT_FLAG_DISCARD))
        film.VideoTimes.push_back({r.Packet->pts, from.time_base});
      // Discarded packets are decoded too, since later frames may be predicted from them.
      Check(avcodec_send_packet(r.Decoder, r.Packet), "decode");
      Receive(r, film);
    } else if (r.Packet->stream_index == audio) {
      film.Audio.push_back(
          {{r.Packet->data, r.Packet->data + r.Packet->size}, {r.Packet->pts, from.time_base}});
    }
    av_packet_unref(r.Packet);
  }
  // A null packet tells the decoder that the input has ended, so that it gives out the frames it
  // still holds back for reordering.
  avcodec_send_packet(r.Decoder, nullptr);
  Receive(r, film);
  // Packets come in decoding order, which differs from the shown order when frames refer to later
  // ones, so their times are sorted to match the pictures.
  std::sort(film.VideoTimes.begin(), film.VideoTimes.end(), [](const TTime& a, const TTime& b) {
    return av_compare_ts(a.Pts, a.Base, b.Pts, b.Base) < 0;
  });
  return film;
}

}  // namespace film_test

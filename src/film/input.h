#pragma once
// The input film: demuxed from the caller's fd, its first video stream
// decoded and turned into upright blue, green, red frames at the stream's
// size; every other stream's packets handed on as they are read.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "film/fd_io.h"
#include "film/log_watch.h"
#include "film/module.h"
#include "film/views.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace film {

struct TBgrFrame {
  // Width x Height x 3, rows without padding, and kConverterSlack bytes more.
  std::vector<std::uint8_t> Bgr;
  int Width = 0, Height = 0;
  std::int64_t Pts = 0;       // in the video stream's time base
  std::int64_t Duration = 0;  // the same; 0 when unknown
  double Seconds = 0;         // from the stream's start
};

class TFilmInput {
 public:
  // Opens the container and the video decoder with `threads` threads; throws
  // EFilm (NotAFilm, Corrupt, NoVideo, Unsupported).
  TFilmInput(int fd, int threads);
  ~TFilmInput();
  TFilmInput(const TFilmInput&) = delete;
  TFilmInput& operator=(const TFilmInput&) = delete;

  const AVFormatContext* Format() const { return format_; }
  const AVStream* Video() const;
  int VideoIndex() const { return video_; }
  // The frames' size as shown, after the display rotation.
  TSize Shown() const { return shown_; }
  TStereoFilmInfo Info() const;

  // The next frame in presentation order into `frame`; every packet of
  // another stream read on the way goes to `other`. False at the end;
  // throws EFilm Corrupt where the film is damaged or cut short.
  bool Next(TBgrFrame& frame, const std::function<void(const AVPacket&)>& other);

 private:
  void Release();
  void Open();
  void FindVideo();
  void OpenDecoder(int threads);
  bool Receive(TBgrFrame& frame);
  void Convert(const AVFrame& decoded, TBgrFrame& frame);
  void CheckComplete() const;
  double SecondsOf(std::int64_t pts) const;
  double VideoSeconds() const;
  [[noreturn]] void Corrupt(const char* what, int averror, double at) const;

  TFdIo io_;
  AVFormatContext* format_ = nullptr;
  std::optional<TLogWatch> watch_;  // of format_, while it lives
  AVCodecContext* decoder_ = nullptr;
  AVFrame* decoded_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  int video_ = -1;
  TSize coded_{0, 0}, shown_{0, 0};
  int quarterTurns_ = 0;  // clockwise, to show the frame upright
  std::vector<std::uint8_t> unturned_;
  std::int64_t packets_ = 0, lastPts_ = 0;
  double lastSeconds_ = 0, readEnd_ = 0;
  bool flushing_ = false, drained_ = false, havePts_ = false;
  int scalerKey_[5] = {-1, -1, -1, -1, -1};
};

}  // namespace film

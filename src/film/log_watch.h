#pragma once
// FFmpeg tells of some damage it passes over only in its log: a demuxer
// that resyncs past broken bytes drops frames and reads on. Its log is kept
// off stderr, under the tool's progress bar, and its errors are counted for
// the contexts that are watched.

namespace film {

// Replaces FFmpeg's log for the process; the first call does it.
void WatchFfmpegLog();

// The errors FFmpeg logs against `context` (an AVFormatContext, say) while
// this lives. Safe with films read on several threads at once.
class TLogWatch {
 public:
  explicit TLogWatch(const void* context);
  ~TLogWatch();
  TLogWatch(const TLogWatch&) = delete;
  TLogWatch& operator=(const TLogWatch&) = delete;

  int Errors() const;

 private:
  const void* context_;
};

}  // namespace film

// The split's pipeline: one thread demuxes, decodes and converts; this one
// splits, encodes and muxes, while the encoders' own threads do the heavy
// work. A few frames in flight between the two keep memory flat at any
// length.

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "film/film.h"
#include "film/input.h"
#include "film/output.h"
#include "film/scene_cut.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace film {

namespace {

// Enough to keep both threads busy; each is a whole frame of 3 bytes a
// pixel, so large frames are fewer: one 4K frame waits while one is split.
constexpr std::size_t kMostFramesInFlight = 3;
constexpr std::size_t kFlightBytes = std::size_t{48} << 20;

std::size_t FramesInFlight(TSize frame) {
  const std::size_t bytes = 3 * static_cast<std::size_t>(frame.Width) * frame.Height;
  return std::clamp<std::size_t>(kFlightBytes / std::max<std::size_t>(bytes, 1), 1,
                                 kMostFramesInFlight);
}

struct TPacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using TPacket = std::unique_ptr<AVPacket, TPacketFree>;

// Owns what it holds, so that an item in hand when a step throws is freed.
struct TItem {
  std::unique_ptr<TBgrFrame> Frame;  // or
  TPacket Packet;                    // a packet of a copied stream
};

// Frames and copied packets in the order they were read. Only frames count
// against the bound: packets are small and must not wait behind them.
class TReadQueue {
 public:
  explicit TReadQueue(std::size_t framesInFlight) : framesInFlight_(framesInFlight) {}
  // False once the reader is to stop.
  bool Push(TItem item) {
    std::unique_lock lock(mutex_);
    if (item.Frame) changed_.wait(lock, [&] { return frames_ < framesInFlight_ || stopped_; });
    if (stopped_) return false;
    if (item.Frame) ++frames_;
    items_.push_back(std::move(item));
    changed_.notify_all();
    return true;
  }
  // False at the end of the input.
  bool Pop(TItem& item) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !items_.empty() || closed_; });
    if (items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
    if (item.Frame) --frames_;
    changed_.notify_all();
    return true;
  }
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  void Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }
  // A used frame's memory, to spare the allocator a frame's pages each time.
  void Recycle(std::unique_ptr<TBgrFrame> frame) {
    std::lock_guard lock(mutex_);
    if (spares_.size() < framesInFlight_) spares_.push_back(std::move(frame));
  }
  std::unique_ptr<TBgrFrame> Spare() {
    std::lock_guard lock(mutex_);
    if (spares_.empty()) return std::make_unique<TBgrFrame>();
    auto frame = std::move(spares_.back());
    spares_.pop_back();
    return frame;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TItem> items_;
  std::vector<std::unique_ptr<TBgrFrame>> spares_;
  const std::size_t framesInFlight_;
  std::size_t frames_ = 0;
  bool closed_ = false, stopped_ = false;
};

void Validate(const TStereoFilmRequest& request) {
  const auto within = [](int value, int low, int high) { return value >= low && value <= high; };
  const bool two = request.Layout == kStereoFilmTwoFilms;
  bool sound = within(request.Layout, kStereoFilmTwoFilms, kStereoFilmTopAndBottomHalf) &&
               within(request.LeftGrey, 0, 2) && within(request.RightGrey, 0, 2) &&
               within(request.Codec, kStereoFilmH264, kStereoFilmFfv1) &&
               within(request.Crf, 0, 51) && request.Threads >= 1;
  for (int i = 0; i < (two ? 2 : 1); ++i)
    sound = sound && request.Outputs[i].Fd >= 0 &&
            within(request.Outputs[i].Container, kStereoFilmMp4, kStereoFilmMatroska);
  if (request.Colour && !request.Colour->Recover) sound = false;
  if (!sound) throw EFilm(kStereoFilmFailed, "an unsound request");
}

// Each frame into its two views and they into the outputs' pictures.
class TSplitter {
 public:
  TSplitter(const TStereoFilmRequest& request, TSize view,
            std::vector<std::unique_ptr<TFilmOutput>>& outputs)
      : request_(request), view_(view), outputs_(outputs) {
    const int bytes = request.Colour ? 3 : 1;
    const std::size_t viewBytes = static_cast<std::size_t>(view.Width) * view.Height * bytes;
    left_.resize(viewBytes);
    right_.resize(viewBytes);
    if (request.Colour) {
      const TSize size = outputs_[0]->Size();
      composite_.resize(static_cast<std::size_t>(size.Width) * size.Height * 3 + kConverterSlack);
    }
  }

  void Split(const TBgrFrame& frame) {
    const TConstPlane bgr{frame.Bgr.data(), 3 * frame.Width, frame.Width, frame.Height, 3};
    const int bytes = request_.Colour ? 3 : 1;
    const TPlane left{left_.data(), bytes * view_.Width, view_.Width, view_.Height, bytes};
    const TPlane right{right_.data(), bytes * view_.Width, view_.Width, view_.Height, bytes};
    if (request_.Colour) {
      const bool cut = cuts_.IsCut(bgr);
      if (request_.Colour->Recover(request_.Colour->Context, bgr.Data, frame.Width, frame.Height,
                                   left.Data, right.Data, cut ? 1 : 0) != 0)
        throw EFilm(kStereoFilmStopped, "the colour recovery stopped", frame.Seconds);
    } else {
      const bool limited = outputs_[0]->LimitedRange();
      ExtractChannel(bgr, request_.LeftGrey, limited, left);
      ExtractChannel(bgr, request_.RightGrey, limited, right);
    }
    const TConstPlane first = Const(request_.Flip ? right : left);
    const TConstPlane second = Const(request_.Flip ? left : right);
    if (request_.Layout == kStereoFilmTwoFilms) {
      Place(*outputs_[0], first, first);
      Place(*outputs_[1], second, second);
    } else {
      Place(*outputs_[0], first, second);
    }
    for (auto& output : outputs_) output->Encode(frame.Pts, frame.Duration);
  }

 private:
  void Place(TFilmOutput& output, const TConstPlane& first, const TConstPlane& second) {
    if (!request_.Colour) {
      Compose(request_.Layout, first, second, output.GreyPlane());
      return;
    }
    const TSize size = output.Size();
    const TPlane composite{composite_.data(), 3 * size.Width, size.Width, size.Height, 3};
    Compose(request_.Layout, first, second, composite);
    output.FillFromBgr(Const(composite));
  }

  const TStereoFilmRequest& request_;
  TSize view_;
  std::vector<std::unique_ptr<TFilmOutput>>& outputs_;
  std::vector<std::uint8_t> left_, right_, composite_;
  TSceneCuts cuts_;
};

std::int64_t FramesExpected(const TFilmInput& input) {
  const TStereoFilmInfo info = input.Info();
  if (info.Frames > 0) return info.Frames;
  const AVRational rate = input.Video()->avg_frame_rate;
  if (info.Seconds > 0 && rate.num > 0 && rate.den > 0)
    return static_cast<std::int64_t>(info.Seconds * av_q2d(rate) + 0.5);
  return 0;
}

// Thrown out of the reader's packet callback once the queue is stopped, so
// that it reads no further to the next frame.
struct TReaderStopped {};

void ReadAll(TFilmInput& input, TReadQueue& queue) {
  try {
    for (;;) {
      std::unique_ptr<TBgrFrame> frame = queue.Spare();
      const bool more = input.Next(*frame, [&](const AVPacket& packet) {
        TPacket copy(av_packet_clone(&packet));
        if (!copy) throw std::bad_alloc();
        if (!queue.Push({nullptr, std::move(copy)})) throw TReaderStopped{};
      });
      if (!more || !queue.Push({std::move(frame), nullptr})) return;
    }
  } catch (const TReaderStopped&) {
  }
}

}  // namespace

TStereoFilmInfo ProbeFilm(int fd) {
  TFilmInput input(fd, 1);
  return input.Info();
}

void LookAtFilm(int fd, TStereoFilmLook look, void* context) {
  TFilmInput input(fd, 1);
  TBgrFrame frame;
  while (input.Next(frame, [](const AVPacket&) {})) {
    if (look(context, frame.Bgr.data(), frame.Width, frame.Height) != 0) return;
  }
}

void SplitFilm(const TStereoFilmRequest& request) {
  Validate(request);
  TFilmInput input(request.InputFd, request.Threads);
  const TSize view = input.Shown();
  const TEncoding encoding{request.Codec,
                           request.Crf,
                           request.Threads,
                           request.Colour != nullptr,
                           request.Layout,
                           request.Flip != 0,
                           LayoutSize(request.Layout, view)};
  std::vector<std::unique_ptr<TFilmOutput>> outputs;
  const int count = request.Layout == kStereoFilmTwoFilms ? 2 : 1;
  for (int i = 0; i < count; ++i)
    outputs.push_back(std::make_unique<TFilmOutput>(request.Outputs[i], input, encoding));
  TSplitter splitter(request, view, outputs);
  const std::int64_t total = FramesExpected(input);

  TReadQueue queue(FramesInFlight(view));
  std::exception_ptr readFailure;
  std::thread reader([&] {
    try {
      ReadAll(input, queue);
    } catch (...) {
      readFailure = std::current_exception();
    }
    queue.Close();
  });
  std::int64_t done = 0;
  try {
    TItem item;
    while (queue.Pop(item)) {
      if (item.Packet) {
        for (auto& output : outputs) output->Copy(*item.Packet);
        item.Packet.reset();
        continue;
      }
      splitter.Split(*item.Frame);
      const double seconds = item.Frame->Seconds;
      queue.Recycle(std::move(item.Frame));
      ++done;
      if (request.Progress && request.Progress(request.ProgressContext, done, total) != 0)
        throw EFilm(kStereoFilmStopped, "stopped", seconds);
    }
  } catch (...) {
    queue.Stop();
    reader.join();
    throw;
  }
  reader.join();
  if (readFailure) std::rethrow_exception(readFailure);
  // A video stream of which not one frame decodes is no film of two views.
  if (done == 0) throw EFilm(kStereoFilmCorrupt, "no frame of the video could be decoded", 0);
  for (auto& output : outputs) output->Finish();
}

}  // namespace film

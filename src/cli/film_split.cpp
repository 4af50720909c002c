#include "film_split.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "colour_split.h"
#include "film/module.h"
#include "graphics/exceptions.h"
#include "graphics/safe_file.h"
#include "messages.h"
#include "modules.h"
#include "output_files.h"
#include "stereo/scheme_detection.h"

namespace cli {
namespace {

struct TFilmModule {
  TStereoProbeFilm Probe = nullptr;
  TStereoSplitFilm Split = nullptr;
  TStereoLookAtFilm Look = nullptr;
  std::string Error;
};

TFilmModule LoadFilmModule() {
  static const TModuleFile file(STEREO_FILM_MODULE_FILE);
  const TModuleEntry probe = file.Find(STEREO_FILM_PROBE_ENTRY);
  const TModuleEntry split = file.Find(STEREO_FILM_SPLIT_ENTRY);
  const TModuleEntry look = file.Find(STEREO_FILM_LOOK_ENTRY);
  // Where the file did not load, all three say so alike: the first speaks.
  const std::string& error = !probe.Entry ? probe.Error : !split.Entry ? split.Error : look.Error;
  return {reinterpret_cast<TStereoProbeFilm>(probe.Entry),
          reinterpret_cast<TStereoSplitFilm>(split.Entry),
          reinterpret_cast<TStereoLookAtFilm>(look.Entry), error};
}

const TFilmModule& FilmModule() {
  static const TFilmModule module = LoadFilmModule();
  if (!module.Probe || !module.Split || !module.Look) {
    throw EToolFailure({&failures::kFilmUnloadable, {module.Error}});
  }
  return module;
}

// A film's time as players show it: H:MM:SS.mmm.
std::string ShownTime(double seconds) {
  const auto millis = static_cast<long long>(std::llround(seconds * 1000));
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", millis / 3'600'000,
                millis / 60'000 % 60, millis / 1000 % 60, millis % 1000);
  return text;
}

// The module's outcome in the tool's words; a write failure names the
// output whose descriptor failed.
[[noreturn]] void ThrowFailure(const TStereoFilmFailure& failure, const std::string& output) {
  std::string detail(failure.Detail, strnlen(failure.Detail, sizeof failure.Detail));
  if (detail.empty()) detail = "FFmpeg " + std::to_string(failure.Outcome);
  switch (failure.Outcome) {
    case kStereoFilmNotAFilm:
      throw EToolFailure({&failures::kFilmUnreadable, {detail}});
    case kStereoFilmNoVideo:
      throw EToolFailure({&failures::kNoVideoStream, {}});
    case kStereoFilmCorrupt:
      if (failure.AtSeconds >= 0) {
        throw EToolFailure({&failures::kFilmDamagedAt, {ShownTime(failure.AtSeconds), detail}});
      }
      throw EToolFailure({&failures::kFilmDamaged, {detail}});
    case kStereoFilmUnsupported:
      throw EToolFailure({&failures::kFilmUndecodable, {detail}});
    case kStereoFilmWriteFailed:
      throw graphics::EWriteError(output, failure.Errno);
    default:
      throw EToolFailure({&failures::kFilmFailed, {detail}});
  }
}

// Each view's grey frame is one channel of the anaglyph.
int GreyChannelOf(const frames::TAnaglyphView& view) {
  if (view.Grey == &frames::GreyFromRed) return static_cast<int>(frames::TChannel::Red);
  if (view.Grey == &frames::GreyFromGreen) return static_cast<int>(frames::TChannel::Green);
  return static_cast<int>(frames::TChannel::Blue);
}

int LayoutOf(const Job& job) {
  if (!job.Pair) return kStereoFilmTwoFilms;
  switch (job.Layout) {
    case TPairLayout::SideBySide:
      return kStereoFilmSideBySide;
    case TPairLayout::SideBySideHalf:
      return kStereoFilmSideBySideHalf;
    case TPairLayout::TopAndBottom:
      return kStereoFilmTopAndBottom;
    case TPairLayout::TopAndBottomHalf:
      return kStereoFilmTopAndBottomHalf;
  }
  return kStereoFilmSideBySide;
}

// What the callbacks reach; a failure of ours cannot cross the module's C
// boundary, so it is kept and thrown again once the module has returned.
struct TCallbacks {
  const std::string& Input;
  const SplitSettings& Settings;
  std::exception_ptr Failure;
  TFilmColour Colour{Settings.Scheme};

  static int Progress(void* context, std::int64_t done, std::int64_t total) {
    auto& self = *static_cast<TCallbacks*>(context);
    try {
      if (self.Settings.FramesDone) self.Settings.FramesDone(self.Input, done, total);
      return 0;
    } catch (...) {
      self.Failure = std::current_exception();
      return 1;
    }
  }

  static int Recover(void* context, const std::uint8_t* bgr, int width, int height,
                     std::uint8_t* left, std::uint8_t* right, int cut) {
    auto& self = *static_cast<TCallbacks*>(context);
    try {
      self.Colour.Recover(bgr, width, height, left, right, cut != 0);
      return 0;
    } catch (...) {
      self.Failure = std::current_exception();
      return 1;
    }
  }
};

// A frame of three bytes a pixel as the rows scheme detection reads.
class TFrameRows final : public graphics::TRowSource {
 public:
  TFrameRows(const std::uint8_t* bgr, int width, int height) : bgr_(bgr) {
    picture_.Width = width;
    picture_.Height = height;
  }
  const graphics::TRowPicture& Picture() const override { return picture_; }
  void ReadRows(graphics::TRowSink& sink, graphics::TRowOrder) override {
    const auto width = static_cast<std::size_t>(picture_.Width);
    for (int y = 0; y < picture_.Height; ++y) {
      std::uint8_t* row = sink.RowBuffer(y);
      const std::uint8_t* in = bgr_ + 3 * width * static_cast<std::size_t>(y);
      for (std::size_t x = 0; x < width; ++x) {
        std::memcpy(row + 4 * x, in + 3 * x, 3);
        row[4 * x + 3] = 0;
      }
      sink.RowDone(y);
    }
  }

 private:
  const std::uint8_t* bgr_;
  graphics::TRowPicture picture_;
};

// Every twelfth frame of the first ten seconds or so at 25 a second: a
// film's first frames are often black or titles, which show no scheme.
struct TSchemeLook {
  static constexpr int kEvery = 12;
  static constexpr int kFrames = 240;
  int Seen = 0;
  const frames::TNamedScheme* Found = nullptr;
  std::exception_ptr Failure;

  static int Look(void* context, const std::uint8_t* bgr, int width, int height) {
    auto& self = *static_cast<TSchemeLook*>(context);
    try {
      if (self.Seen++ % kEvery == 0) {
        TFrameRows rows(bgr, width, height);
        self.Found = stereo::DetectScheme(rows, graphics::TRowOrder::TopDown);
      }
      return self.Found || self.Seen >= kFrames ? 1 : 0;
    } catch (...) {
      self.Failure = std::current_exception();
      return 1;
    }
  }
};

// FFV1 for --lossless where every output is Matroska; lossless H.264 where
// one is MP4, which FFV1 has no place in, so that both films are alike.
bool WritesFfv1(const Job& job, const SplitSettings& settings) {
  return settings.Lossless &&
         std::all_of(job.Outputs.begin(), job.Outputs.end(),
                     [](const Output& output) { return output.Type == TOutputType::Mkv; });
}

// A film's outputs on their pending files, or a pair's on standard output
// through a scratch file: MP4 goes back to its start to write its index.
void WriteFilm(const Job& job, int fd, const SplitSettings& settings) {
  if (job.Outputs.front().Name == kStandardStream) {
    const TStandardOutputFile file;
    const int outputs[] = {file.Fd()};
    const std::string names[] = {job.Outputs.front().Name};
    SplitFilmInto(job, fd, outputs, names, settings);
    file.CopyToStandardOutput();
    return;
  }
  std::vector<std::unique_ptr<graphics::TPendingFile>> files;
  std::vector<int> outputs;
  std::vector<std::string> names;
  for (const Output& output : job.Outputs) {
    files.push_back(std::make_unique<graphics::TPendingFile>(output.Name));
    outputs.push_back(files.back()->Fd());
    names.push_back(output.Name);
  }
  SplitFilmInto(job, fd, outputs, names, settings);
  std::vector<graphics::TPendingFile*> all;
  for (const auto& file : files) {
    file->Finish();
    all.push_back(file.get());
  }
  graphics::CommitTogether(all);
}

}  // namespace

const frames::TNamedScheme* DetectFilmScheme(int fd) {
  TSchemeLook look;
  TStereoFilmFailure failure{};
  const int outcome = FilmModule().Look(fd, &TSchemeLook::Look, &look, &failure);
  if (look.Failure) std::rethrow_exception(look.Failure);
  if (outcome != kStereoFilmDone) ThrowFailure(failure, "");
  return look.Found;
}

std::string FilmModuleError() {
  try {
    FilmModule();
    return {};
  } catch (const EToolFailure& failure) {
    return failure.Value().Args.empty() ? std::string() : failure.Value().Args.front();
  }
}

// Measured on 1080p and 4K films, erring high: each encoder holds its frame
// threads' and look-ahead's frames, up to 6 bytes a pixel each with x264's
// half-pixel planes; the decoder its threads' frames and references; the
// queue a few frames of 3 bytes a pixel. Above 1080p the module rations
// x264 (threads within a frame, 4 frames of look-ahead, one reference) and
// the decoder (two threads). FFV1 holds some 160 bytes a pixel of its
// picture, whatever its size, in its slices' state and worst-case packets.
std::uint64_t FilmHeldBytes(int fd, const Job& job, const SplitSettings& settings) {
  TStereoFilmInfo info{};
  TStereoFilmFailure failure{};
  if (FilmModule().Probe(fd, &info, &failure) != kStereoFilmDone) ThrowFailure(failure, "");
  const auto width = static_cast<std::uint64_t>(std::max(info.Width, 0));
  const auto height = static_cast<std::uint64_t>(std::max(info.Height, 0));
  const std::uint64_t view = width * height;
  const std::uint64_t threads = std::max(settings.FilmThreads, 1u);
  // A pair's picture is two views, or one where the layout halves them.
  const bool half =
      job.Layout == TPairLayout::SideBySideHalf || job.Layout == TPairLayout::TopAndBottomHalf;
  const std::uint64_t encoders = job.Pair ? 1 : 2;
  const std::uint64_t picture = job.Pair && !half ? 2 * view : view;
  constexpr auto kLargePixels = static_cast<std::uint64_t>(kStereoFilmLargeFramePixels);
  const bool largePicture = picture > kLargePixels;
  const std::uint64_t encoderFrames = largePicture ? 12 : std::min<std::uint64_t>(threads, 16) + 48;
  const bool largeView = view > kLargePixels;
  const std::uint64_t decoderFrames = largeView ? 8 : threads + 16;
  const std::uint64_t queueFrames = largeView ? 4 : 7;
  constexpr std::uint64_t kFixedBytes = std::uint64_t{96} << 20;
  const bool ffv1 = settings.Lossless &&
                    std::all_of(job.Outputs.begin(), job.Outputs.end(), [](const Output& output) {
                      return output.Type == TOutputType::Mkv;
                    });
  const std::uint64_t encoderBytes = ffv1 ? 170 * picture : encoderFrames * 6 * picture;
  return encoders * encoderBytes + decoderFrames * 3 * view / 2 + queueFrames * 3 * view +
         kFixedBytes;
}

void SplitFilmInto(const Job& job, int inputFd, std::span<const int> outputs,
                   std::span<const std::string> names, const SplitSettings& settings) {
  const TFilmModule& module = FilmModule();
  TCallbacks callbacks{job.Input, settings, nullptr};
  const TStereoFilmColour colour{&TCallbacks::Recover, &callbacks};
  TStereoFilmRequest request{};
  request.InputFd = inputFd;
  request.Layout = LayoutOf(job);
  request.Flip = settings.Flip ? 1 : 0;
  request.LeftGrey = GreyChannelOf(settings.Scheme.Left);
  request.RightGrey = GreyChannelOf(settings.Scheme.Right);
  for (std::size_t i = 0; i < outputs.size() && i < 2; ++i) {
    const bool matroska = job.Outputs[i].Type == TOutputType::Mkv;
    request.Outputs[i] = {outputs[i], matroska ? kStereoFilmMatroska : kStereoFilmMp4};
  }
  request.Codec = WritesFfv1(job, settings) ? kStereoFilmFfv1 : kStereoFilmH264;
  request.Crf = settings.Lossless ? 0 : settings.Crf;
  request.Threads = static_cast<int>(std::max(settings.FilmThreads, 1u));
  request.Colour = settings.Colour ? &colour : nullptr;
  request.Progress = &TCallbacks::Progress;
  request.ProgressContext = &callbacks;
  TStereoFilmFailure failure{};
  const int outcome = module.Split(&request, &failure);
  if (callbacks.Failure) std::rethrow_exception(callbacks.Failure);
  std::string failed = names.empty() ? "" : names.front();
  for (std::size_t i = 0; i < outputs.size() && i < names.size(); ++i) {
    if (outputs[i] == failure.Fd) failed = names[i];
  }
  if (outcome != kStereoFilmDone) ThrowFailure(failure, failed);
}

void SplitFilm(const Job& job, int fd, const SplitSettings& settings) {
  if (!formats::IsFilmType(job.Outputs.front().Type)) {
    throw EToolFailure({&failures::kFilmNeedsFilmOutputs, {}});
  }
  std::optional<TMemoryBudget::TLease> lease;
  if (settings.Budget) {
    const std::uint64_t need = FilmHeldBytes(fd, job, settings);
    lease = settings.Budget->Take(need);
    if (!lease) {
      throw EToolFailure({&failures::kFilmNeedsMoreMemory,
                          {ShowSize(need), ShowSize(settings.Budget->Total(), true)}});
    }
  }
  if (job.MakeFolders) MakeFolders(job);
  if (!settings.DetectScheme) return WriteFilm(job, fd, settings);
  SplitSettings chosen = settings;
  const frames::TNamedScheme* found = DetectFilmScheme(fd);
  if (settings.SchemeFound) settings.SchemeFound(job.Input, found);
  if (found) chosen.Scheme = found->Scheme;
  WriteFilm(job, fd, chosen);
}

}  // namespace cli

#include "film/film.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "film_reader.h"
#include "support/film_clips.h"
#include "support/temp_dir.h"

namespace {

using film_test::ReadFilm;
using film_test::SameTime;
using film_test::TReadFilm;
using testing_support::TClipCodec;
using testing_support::TClipSpec;

constexpr int kBlue = 0, kGreen = 1, kRed = 2;
// What the batch tool passes by default: visually lossless for x264.
constexpr int kDefaultCrf = 18;

struct TSettings {
  int Layout = kStereoFilmTwoFilms;
  bool Flip = false;
  int Container = kStereoFilmMatroska;
  int Codec = kStereoFilmH264;
  const TStereoFilmColour* Colour = nullptr;
  int StopAfter = 0;  // frames; 0 never
};

struct TRun {
  int Outcome;
  TStereoFilmFailure Failure;
  std::vector<std::string> Outputs;
  std::int64_t LastDone = 0, LastTotal = 0;
};

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int Get() const { return fd_; }

 private:
  int fd_;
};

class FilmTest : public ::testing::Test {
 protected:
  std::string Clip(const TClipSpec& spec, const std::string& name) {
    const std::string path = dir_.File(name);
    testing_support::WriteClip(spec, path);
    return path;
  }

  std::string Bytes(const std::string& bytes, const std::string& name) {
    const std::string path = dir_.File(name);
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
  }

  TRun Split(const std::string& input, const TSettings& settings) {
    TRun run{};
    const Fd in(open(input.c_str(), O_RDONLY));
    const int count = settings.Layout == kStereoFilmTwoFilms ? 2 : 1;
    const char* suffix = settings.Container == kStereoFilmMatroska ? ".mkv" : ".mp4";
    std::vector<std::unique_ptr<Fd>> outs;
    TStereoFilmRequest request{};
    request.InputFd = in.Get();
    request.Layout = settings.Layout;
    request.Flip = settings.Flip;
    request.LeftGrey = kRed;
    request.RightGrey = kGreen;
    for (int i = 0; i < count; ++i) {
      run.Outputs.push_back(dir_.File("out" + std::to_string(outputs_++) + suffix));
      outs.push_back(
          std::make_unique<Fd>(open(run.Outputs.back().c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644)));
      request.Outputs[i] = {outs.back()->Get(), settings.Container};
    }
    request.Codec = settings.Codec;
    request.Crf = kDefaultCrf;
    request.Threads = 2;
    request.Colour = settings.Colour;
    struct TProgress {
      TRun* Run;
      int StopAfter;
    } progress{&run, settings.StopAfter};
    request.Progress = [](void* context, std::int64_t done, std::int64_t total) {
      auto* p = static_cast<TProgress*>(context);
      p->Run->LastDone = done;
      p->Run->LastTotal = total;
      return p->StopAfter > 0 && done >= p->StopAfter ? 1 : 0;
    };
    request.ProgressContext = &progress;
    run.Outcome = film::SplitFilmEntry(&request, &run.Failure);
    return run;
  }

  testing_support::TempDir dir_;
  int outputs_ = 0;
};

// The exact input, so that any difference is the output codec's: lossless
// RGB, with the sound and tags of a Matroska film.
TClipSpec ExactClip() {
  TClipSpec spec;
  spec.Codec = TClipCodec::kFfv1;
  spec.Container = "matroska";
  spec.PixelFormat = "bgr0";
  return spec;
}

double Psnr(const std::vector<std::uint8_t>& expected, int width, int height,
            const std::vector<std::uint8_t>& bgr, int bgrWidth, int x0, int y0) {
  double squares = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double d = expected[static_cast<std::size_t>(y) * width + x] -
                       bgr[3 * (static_cast<std::size_t>(y0 + y) * bgrWidth + x0 + x) + kGreen];
      squares += d * d;
    }
  const double mse = squares / (static_cast<double>(width) * height);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The layouts' halving, written out independently: pairs averaged, halves
// rounded up, an odd last column or row kept.
std::vector<std::uint8_t> Halved(const std::vector<std::uint8_t>& view, int width, int height,
                                 bool across) {
  const int w = across ? (width + 1) / 2 : width, h = across ? height : (height + 1) / 2;
  std::vector<std::uint8_t> half(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int x1 = across ? 2 * x : x, y1 = across ? y : 2 * y;
      const int x2 = across ? std::min(x1 + 1, width - 1) : x1;
      const int y2 = across ? y1 : std::min(y1 + 1, height - 1);
      half[static_cast<std::size_t>(y) * w + x] =
          static_cast<std::uint8_t>((view[static_cast<std::size_t>(y1) * width + x1] +
                                     view[static_cast<std::size_t>(y2) * width + x2] + 1) /
                                    2);
    }
  return half;
}

struct TLayoutCase {
  const char* Name;
  int Layout;
  bool Flip;
  int Width, Height;     // of each output, for a 64 x 48 input
  int SecondX, SecondY;  // where the second view starts
  bool HalfAcross, HalfDown;
};

const TLayoutCase kLayouts[] = {
    {"two_films", kStereoFilmTwoFilms, false, 64, 48, 0, 0, false, false},
    {"two_films_flipped", kStereoFilmTwoFilms, true, 64, 48, 0, 0, false, false},
    {"side_by_side", kStereoFilmSideBySide, false, 128, 48, 64, 0, false, false},
    {"side_by_side_flipped", kStereoFilmSideBySide, true, 128, 48, 64, 0, false, false},
    {"side_by_side_half", kStereoFilmSideBySideHalf, false, 64, 48, 32, 0, true, false},
    {"top_and_bottom", kStereoFilmTopAndBottom, false, 64, 96, 0, 48, false, false},
    {"top_and_bottom_half", kStereoFilmTopAndBottomHalf, false, 64, 48, 0, 24, false, true},
    {"top_and_bottom_half_flipped", kStereoFilmTopAndBottomHalf, true, 64, 48, 0, 24, false, true},
};

class FilmLayoutTest : public FilmTest, public ::testing::WithParamInterface<TLayoutCase> {};

// Each layout's size, each view where it belongs (flipped: exchanged) and
// as near the anaglyph's channel as the default quality promises.
TEST_P(FilmLayoutTest, PlacesEachViewAtTheDefaultQuality) {
  const TLayoutCase& c = GetParam();
  const TClipSpec spec = ExactClip();
  const TRun run = Split(Clip(spec, "in.mkv"), {c.Layout, c.Flip});
  ASSERT_EQ(run.Outcome, kStereoFilmDone) << run.Failure.Detail;
  std::vector<TReadFilm> films;
  for (const std::string& path : run.Outputs) films.push_back(ReadFilm(path));
  for (const TReadFilm& film : films) {
    EXPECT_EQ(film.Width, c.Width);
    EXPECT_EQ(film.Height, c.Height);
    ASSERT_EQ(film.Bgr.size(), static_cast<std::size_t>(spec.Frames));
  }
  const bool two = c.Layout == kStereoFilmTwoFilms;
  for (int i = 0; i < spec.Frames; ++i) {
    const testing_support::TClipViews views = testing_support::ClipViews(spec, i);
    const auto& first = c.Flip ? views.Right : views.Left;
    const auto& second = c.Flip ? views.Left : views.Right;
    int w = spec.Width, h = spec.Height;
    auto expectFirst = first, expectSecond = second;
    if (c.HalfAcross || c.HalfDown) {
      expectFirst = Halved(first, w, h, c.HalfAcross);
      expectSecond = Halved(second, w, h, c.HalfAcross);
      (c.HalfAcross ? w : h) = (c.HalfAcross ? w + 1 : h + 1) / 2;
    }
    const TReadFilm& a = films[0];
    const TReadFilm& b = two ? films[1] : films[0];
    EXPECT_GE(Psnr(expectFirst, w, h, a.Bgr[i], a.Width, 0, 0), 40) << "frame " << i;
    EXPECT_GE(Psnr(expectSecond, w, h, b.Bgr[i], b.Width, c.SecondX, c.SecondY), 40)
        << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FilmLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

/*
 * Tests the film splitter from end to end, from a file descriptor in to finished films out. A
 * recipe describes a clip, FilmTest::Clip writes it to a temporary folder, Split runs
 * film::SplitFilmEntry on it, and ReadFilm decodes the result for comparison with the clip's known
 * views, times, sound and tags. Other tests call the probe and the look entry points directly, or
 * check that a container is recognised from its first bytes. Where a test needs exact pixels it
 * writes FFV1, which is lossless; H.264 output is judged by its signal-to-noise ratio.
 */
#include "film/film.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "film_reader.h"
#include "graphics/file_kinds.h"
#include "support/film_clips.h"
#include "support/temp_dir.h"

namespace {

using film_test::ReadFilm;
using film_test::SameTime;
using film_test::TReadFilm;
using testing_support::TClipCodec;
using testing_support::TClipRecipe;

// Byte offsets within a BGR pixel, also used to name the channel each view is taken from.
constexpr int kBlue = 0, kGreen = 1, kRed = 2;
// What the batch tool passes by default: visually lossless for x264.
constexpr int kDefaultCrf = 18;

// The defaults split into two H.264 Matroska films without colour recovery. Tests also fill this
// by position, as in {c.Layout, c.Flip}, so the order of the fields matters.
struct TSettings {
  int Layout = kStereoFilmTwoFilms;
  bool Flip = false;
  int Container = kStereoFilmMatroska;
  int Codec = kStereoFilmH264;
  const TStereoFilmColour* Colour = nullptr;
  int StopAfter = 0;     // frames; 0 never
  bool Progress = true;  // false: no progress callback at all
};

// What one call to Split left behind. LastDone and LastTotal hold the values of the last progress
// call and stay 0 if there was none.
struct TRun {
  int Outcome;
  TStereoFilmFailure Failure;
  std::vector<std::string> Outputs;
  std::int64_t LastDone = 0, LastTotal = 0;
};

// Owns a descriptor and closes it at the end of its scope; a negative one, from a failed open, is
// left alone.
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
  // A name used twice in one test overwrites the earlier clip, so tests with several clips give
  // each its own.
  std::string Clip(const TClipRecipe& recipe, const std::string& name) {
    const std::string path = dir_.File(name);
    testing_support::WriteClip(recipe, path);
    return path;
  }

  std::string Bytes(const std::string& bytes, const std::string& name) {
    const std::string path = dir_.File(name);
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
  }

  // Runs one split and returns its outcome without judging it, so that tests of refusals can use
  // it too. The descriptors are closed on return, and callers read the outputs back by path.
  TRun Split(const std::string& input, const TSettings& settings) {
    TRun run{};
    const Fd in(open(input.c_str(), O_RDONLY));
    // Two films need two outputs; every other layout puts both views into one.
    const int count = settings.Layout == kStereoFilmTwoFilms ? 2 : 1;
    const char* suffix = settings.Container == kStereoFilmMatroska ? ".mkv" : ".mp4";
    // Held by pointer so that a growing vector never copies an Fd, as the destroyed copy would
    // close a descriptor still in use.
    std::vector<std::unique_ptr<Fd>> outs;
    TStereoFilmRequest request{};
    request.InputFd = in.Get();
    request.Layout = settings.Layout;
    request.Flip = settings.Flip;
    // The left view is the clip's red channel and the right view its green one, which is why tests
    // compare the outputs with the clip's Left and Right.
    request.LeftGrey = kRed;
    request.RightGrey = kGreen;
    for (int i = 0; i < count; ++i) {
      // The counter runs on through the whole test, so a second split does not overwrite the first
      // one's files: two splits into two films give out0 to out3.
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
    // A lambda without captures converts to a plain function pointer, so its state has to come
    // through the context. Returning 1 asks for a stop: with StopAfter 2 the call for frame 1
    // returns 0 and the call for frame 2 returns 1.
    request.Progress = [](void* context, std::int64_t done, std::int64_t total) {
      auto* p = static_cast<TProgress*>(context);
      p->Run->LastDone = done;
      p->Run->LastTotal = total;
      return p->StopAfter > 0 && done >= p->StopAfter ? 1 : 0;
    };
    request.ProgressContext = &progress;
    if (!settings.Progress) request.Progress = nullptr;
    run.Outcome = film::SplitFilmEntry(&request, &run.Failure);
    return run;
  }

  testing_support::TempDir dir_;
  int outputs_ = 0;
};

// The exact input, so that any difference is the output codec's: lossless
// RGB, with the sound and tags of a Matroska film.
TClipRecipe ExactClip() {
  TClipRecipe recipe;
  recipe.Codec = TClipCodec::kFfv1;
  recipe.Container = "matroska";
  recipe.PixelFormat = "bgr0";
  return recipe;
}

// Compares a one-channel view with the part of a BGR picture whose top left corner is (x0, y0).
// bgrWidth is the width of the whole picture, needed to step from row to row: the right half of a
// 128-wide film has x0 64 and width 64.
double Psnr(const std::vector<std::uint8_t>& expected, int width, int height,
            const std::vector<std::uint8_t>& bgr, int bgrWidth, int x0, int y0) {
  double squares = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Only the green byte is read, as a grey pixel has the same level in all three.
      const double d = expected[static_cast<std::size_t>(y) * width + x] -
                       bgr[3 * (static_cast<std::size_t>(y0 + y) * bgrWidth + x0 + x) + kGreen];
      squares += d * d;
    }
  const double mse = squares / (static_cast<double>(width) * height);
  // Equal pictures have no error to divide by, so they get 99, above any limit used here. The
  // tests' limit of 40 dB means a mean square error of about 6.5, or some 2.5 levels.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The layouts' halving, written out independently: pairs averaged, halves
// rounded up, an odd last column or row kept.
std::vector<std::uint8_t> Halved(const std::vector<std::uint8_t>& view, int width, int height,
                                 bool across) {
  // With across false the rows are halved instead. A width of 5 gives 3 columns.
  const int w = across ? (width + 1) / 2 : width, h = across ? height : (height + 1) / 2;
  std::vector<std::uint8_t> half(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int x1 = across ? 2 * x : x, y1 = across ? y : 2 * y;
      // The last column of an odd width is paired with itself and so keeps its value: at width 5,
      // column 2 reads column 4 twice.
      const int x2 = across ? std::min(x1 + 1, width - 1) : x1;
      const int y2 = across ? y1 : std::min(y1 + 1, height - 1);
      // The sum is an int, so two bytes cannot overflow it, and the added 1 rounds halves up: 10
      // and 13 give 24 / 2 = 12.
      half[static_cast<std::size_t>(y) * w + x] =
          static_cast<std::uint8_t>((view[static_cast<std::size_t>(y1) * width + x1] +
                                     view[static_cast<std::size_t>(y2) * width + x2] + 1) /
                                    2);
    }
  return half;
}

// One layout and the geometry its output must have. HalfAcross and HalfDown say which side of each
// view is halved, and at most one of them is set.
struct TLayoutCase {
  const char* Name;
  int Layout;
  bool Flip;
  int Width, Height;     // of each output, for a 64 x 48 input
  int SecondX, SecondY;  // where the second view starts
  bool HalfAcross, HalfDown;
};

// The half layouts keep the input's 64 x 48, as two halves fill one frame; the full ones double a
// side. Flipping changes which view comes first but no size or position.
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

// Takes the helpers from FilmTest and only the parameter from WithParamInterface, as FilmTest
// already brings in the one allowed ::testing::Test base.
class FilmLayoutTest : public FilmTest, public ::testing::WithParamInterface<TLayoutCase> {};

// Each layout's size, each view where it belongs (flipped: exchanged) and
// as near the anaglyph's channel as the default quality promises.
TEST_P(FilmLayoutTest, PlacesEachViewAtTheDefaultQuality) {
  const TLayoutCase& c = GetParam();
  const TClipRecipe recipe = ExactClip();
  const TRun run = Split(Clip(recipe, "in.mkv"), {c.Layout, c.Flip});
  ASSERT_EQ(run.Outcome, kStereoFilmDone) << run.Failure.Detail;
  std::vector<TReadFilm> films;
  for (const std::string& path : run.Outputs) films.push_back(ReadFilm(path));
  for (const TReadFilm& film : films) {
    EXPECT_EQ(film.Width, c.Width);
    EXPECT_EQ(film.Height, c.Height);
    // Asserted rather than expected, because the loop below indexes the pictures by frame number.
    ASSERT_EQ(film.Bgr.size(), static_cast<std::size_t>(recipe.Frames));
  }
  const bool two = c.Layout == kStereoFilmTwoFilms;
  for (int i = 0; i < recipe.Frames; ++i) {
    const testing_support::TClipViews views = testing_support::ClipViews(recipe, i);
    // Flipping exchanges the views, so the right one is expected first.
    const auto& first = c.Flip ? views.Right : views.Left;
    const auto& second = c.Flip ? views.Left : views.Right;
    int w = recipe.Width, h = recipe.Height;
    auto expectFirst = first, expectSecond = second;
    if (c.HalfAcross || c.HalfDown) {
      // Both views must be halved while w and h still hold the whole size. Only then is the halved
      // side reduced, with the same rounding as in Halved: 64 becomes (64 + 1) / 2 = 32.
      expectFirst = Halved(first, w, h, c.HalfAcross);
      expectSecond = Halved(second, w, h, c.HalfAcross);
      (c.HalfAcross ? w : h) = (c.HalfAcross ? w + 1 : h + 1) / 2;
    }
    const TReadFilm& a = films[0];
    // With two films the second view is at the corner of its own film; otherwise it is in the same
    // picture, moved by SecondX and SecondY.
    const TReadFilm& b = two ? films[1] : films[0];
    EXPECT_GE(Psnr(expectFirst, w, h, a.Bgr[i], a.Width, 0, 0), 40) << "frame " << i;
    EXPECT_GE(Psnr(expectSecond, w, h, b.Bgr[i], b.Width, c.SecondX, c.SecondY), 40)
        << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FilmLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

namespace {

struct TCopyCase {
  const char* Name;
  TClipRecipe Input;
  int Container;
};

TClipRecipe Mpeg4InMatroska() {
  TClipRecipe recipe;
  recipe.Codec = TClipCodec::kMpeg4;
  recipe.Container = "matroska";
  return recipe;
}

// The same MP4 clip goes to both containers, so its times are checked against an equal clock as
// well as a coarser one.
const TCopyCase kCopies[] = {
    {"h264_aac_mp4_to_mp4", TClipRecipe{}, kStereoFilmMp4},
    {"h264_aac_mp4_to_matroska", TClipRecipe{}, kStereoFilmMatroska},
    {"mpeg4_pcm_matroska_to_matroska", Mpeg4InMatroska(), kStereoFilmMatroska},
};

class FilmCopyTest : public FilmTest, public ::testing::WithParamInterface<TCopyCase> {};

// Every frame at its own (uneven) time, the sound packet for packet, the
// title and the chapter.
TEST_P(FilmCopyTest, KeepsTimesSoundAndTags) {
  const TCopyCase& c = GetParam();
  // The name has no extension, so the container has to be told from the file's content.
  const std::string input = Clip(c.Input, "in");
  TSettings settings;
  // A layout with one output, so Outputs[0] is the whole result.
  settings.Layout = kStereoFilmSideBySideHalf;
  settings.Container = c.Container;
  const TRun run = Split(input, settings);
  ASSERT_EQ(run.Outcome, kStereoFilmDone) << run.Failure.Detail;
  const TReadFilm in = ReadFilm(input), out = ReadFilm(run.Outputs[0]);
  // Equal counts are asserted first, as the loop indexes both lists.
  ASSERT_EQ(out.VideoTimes.size(), in.VideoTimes.size());
  // The last progress call must have counted every frame of the clip.
  EXPECT_EQ(run.LastDone, c.Input.Frames);
  for (std::size_t i = 0; i < in.VideoTimes.size(); ++i)
    EXPECT_TRUE(SameTime(in.VideoTimes[i], in.VideoTimes[0], out.VideoTimes[i], out.VideoTimes[0]))
        << "frame " << i;
  // Without this check a clip that had lost its sound would pass, as the loop below would compare
  // nothing.
  ASSERT_FALSE(in.Audio.empty());
  ASSERT_EQ(out.Audio.size(), in.Audio.size());
  for (std::size_t i = 0; i < in.Audio.size(); ++i) {
    EXPECT_EQ(out.Audio[i].Data, in.Audio[i].Data) << "packet " << i;
    // Sound is timed from the first video frame, not from the first audio packet, so a shift
    // between sound and picture fails even if the packets keep their distances from each other.
    EXPECT_TRUE(SameTime(in.Audio[i].Time, in.VideoTimes[0], out.Audio[i].Time, out.VideoTimes[0]))
        << "packet " << i;
  }
  EXPECT_EQ(out.Title, testing_support::kClipTitle);
  EXPECT_EQ(out.Chapter, testing_support::kClipChapter);
}

INSTANTIATE_TEST_SUITE_P(Inputs, FilmCopyTest, ::testing::ValuesIn(kCopies),
                         [](const auto& info) { return std::string(info.param.Name); });

// Returns what the command prints, or an empty string if it cannot be started. The output is read
// to its end before pclose, so that a command with much to print is not left writing to a closed
// pipe.
std::string Run(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    text.append(buffer, got);
  pclose(pipe);
  return text;
}

bool HaveFfprobe() { return std::system("ffprobe -version >/dev/null 2>&1") == 0; }

// The stereo layout as another program reads it from the container: its
// side data's type and whether the right eye comes first.
std::string StereoOf(const std::string& path) {
  const std::string json =
      Run("ffprobe -v error -select_streams v:0 -show_streams -of json '" + path + "'");
  // Takes the first value with this name by searching the text. The opening quote is part of the
  // search, so "codec_type" is not mistaken for "type".
  const auto field = [&](const std::string& name) {
    const std::size_t at = json.find("\"" + name + "\": ");
    if (at == std::string::npos) return std::string("none");
    // The 4 covers two quotes, the colon and the space: for "type" the value starts 8 characters
    // on. It ends before a comma, line break or brace, and a text value keeps its quotes, so the
    // expected strings contain them.
    const std::size_t start = at + name.size() + 4;
    return json.substr(start, json.find_first_of(",\n}", start) - start);
  };
  return field("type") + " inverted " + field("inverted");
}

struct TStereoCase {
  const char* Name;
  int Layout;
  bool Flip;
  int Container;
  const char* Expected;
};

// Flipping must show up as inverted 1, since the right eye then comes first. Two separate films
// carry no stereo tag at all, which reads as none for both fields.
const TStereoCase kStereo[] = {
    {"side_by_side_mp4", kStereoFilmSideBySide, false, kStereoFilmMp4,
     "\"side by side\" inverted 0"},
    {"top_and_bottom_half_mp4", kStereoFilmTopAndBottomHalf, false, kStereoFilmMp4,
     "\"top and bottom\" inverted 0"},
    {"side_by_side_half_matroska", kStereoFilmSideBySideHalf, false, kStereoFilmMatroska,
     "\"side by side\" inverted 0"},
    {"side_by_side_flipped_matroska", kStereoFilmSideBySide, true, kStereoFilmMatroska,
     "\"side by side\" inverted 1"},
    {"top_and_bottom_flipped_matroska", kStereoFilmTopAndBottom, true, kStereoFilmMatroska,
     "\"top and bottom\" inverted 1"},
    {"two_films_matroska", kStereoFilmTwoFilms, false, kStereoFilmMatroska, "none inverted none"},
};

class FilmStereoTagTest : public FilmTest, public ::testing::WithParamInterface<TStereoCase> {};

TEST_P(FilmStereoTagTest, TellsPlayersTheLayout) {
  // The tag is read with a program outside this build, so the test is skipped where that program
  // is not installed.
  if (!HaveFfprobe()) GTEST_SKIP() << "ffprobe is missing";
  const TStereoCase& c = GetParam();
  TClipRecipe recipe;
  // A few frames are enough, as the tag describes the stream and not its pictures.
  recipe.Frames = 3;
  TSettings settings;
  settings.Layout = c.Layout;
  settings.Flip = c.Flip;
  settings.Container = c.Container;
  const TRun run = Split(Clip(recipe, "in.mp4"), settings);
  ASSERT_EQ(run.Outcome, kStereoFilmDone) << run.Failure.Detail;
  // Goes through every output, so with two films neither may carry a tag.
  for (const std::string& path : run.Outputs) EXPECT_EQ(StereoOf(path), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FilmStereoTagTest, ::testing::ValuesIn(kStereo),
                         [](const auto& info) { return std::string(info.param.Name); });

std::string Contents(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

// A clip, what is done to its bytes before the split, and the outcome expected. For kGarbage the
// clip provides only the length.
struct TRefusalCase {
  const char* Name;
  TClipRecipe Input;
  enum { kWhole, kFirstHalf, kGarbage, kEmpty } Bytes;
  int Outcome;
};

TClipRecipe AudioOnly() {
  TClipRecipe recipe;
  recipe.Video = false;
  recipe.Container = "matroska";
  return recipe;
}

TClipRecipe LongMatroska() {
  TClipRecipe recipe = Mpeg4InMatroska();
  recipe.Frames = 40;
  return recipe;
}

// A film cut short is still recognised as a film and so counts as corrupt, while scrambled or
// empty input is not taken for a film at all.
const TRefusalCase kRefusals[] = {
    {"mp4_cut_in_half", TClipRecipe{}, TRefusalCase::kFirstHalf, kStereoFilmCorrupt},
    {"matroska_cut_in_half", LongMatroska(), TRefusalCase::kFirstHalf, kStereoFilmCorrupt},
    {"sound_only", AudioOnly(), TRefusalCase::kWhole, kStereoFilmNoVideo},
    {"garbage", TClipRecipe{}, TRefusalCase::kGarbage, kStereoFilmNotAFilm},
    {"empty", TClipRecipe{}, TRefusalCase::kEmpty, kStereoFilmNotAFilm},
};

class FilmRefusalTest : public FilmTest, public ::testing::WithParamInterface<TRefusalCase> {};

TEST_P(FilmRefusalTest, SaysWhatIsWrong) {
  const TRefusalCase& c = GetParam();
  std::string bytes = Contents(Clip(c.Input, "whole"));
  // Cutting a finished file leaves its beginning intact, so the damage lies further on.
  if (c.Bytes == TRefusalCase::kFirstHalf) bytes.resize(bytes.size() / 2);
  if (c.Bytes == TRefusalCase::kEmpty) bytes.clear();
  // Every byte is replaced by a fixed function of its position, so the garbage is the same on each
  // run: the first three bytes are 0, 187 and 119.
  if (c.Bytes == TRefusalCase::kGarbage)
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string input = Bytes(bytes, "input");
  const TRun run = Split(input, {});
  EXPECT_EQ(run.Outcome, c.Outcome) << run.Failure.Detail;
  // The outcome is given twice, as the return value and in the failure record, and the two must
  // agree.
  EXPECT_EQ(run.Failure.Outcome, c.Outcome);
  // A corrupt film must also say where it broke, as a time of zero or more. No such time is
  // checked for the other refusals.
  if (c.Outcome == kStereoFilmCorrupt) {
    EXPECT_GE(run.Failure.AtSeconds, 0);
  }
  // The probe says the same before any work.
  TStereoFilmInfo info{};
  TStereoFilmFailure failure{};
  const Fd fd(open(input.c_str(), O_RDONLY));
  const int probed = film::ProbeFilmEntry(fd.Get(), &info, &failure);
  // A cut may only show once the frames are read, so for the halved files the probe is not held to
  // any outcome.
  if (c.Bytes != TRefusalCase::kFirstHalf) {
    EXPECT_EQ(probed, c.Outcome) << failure.Detail;
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, FilmRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.Name); });

// The callback is the caller's choice: without it every frame still counts.
TEST_F(FilmTest, SplitsWithoutAProgressCallback) {
  TSettings settings;
  settings.Progress = false;
  const TRun run = Split(Clip(TClipRecipe{}, "in.mp4"), settings);
  EXPECT_EQ(run.Outcome, kStereoFilmDone) << run.Failure.Detail;
}

TEST_F(FilmTest, StopsWhenTheProgressSaysSo) {
  TSettings settings;
  // The callback asks for a stop at frame 2. LastDone must still be 2 afterwards, so no later
  // frame may be reported.
  settings.StopAfter = 2;
  const TRun run = Split(Clip(TClipRecipe{}, "in.mp4"), settings);
  EXPECT_EQ(run.Outcome, kStereoFilmStopped);
  EXPECT_EQ(run.LastDone, 2);
}

// The look before the split sees the frames from the start, at their shown
// size, and stops when told.
TEST_F(FilmTest, LooksAtTheFramesUntilTold) {
  TClipRecipe recipe;
  // One descriptor serves both rounds below, so the second look must find the first frames again
  // wherever the first left the file position.
  const Fd fd(open(Clip(recipe, "in.mp4").c_str(), O_RDONLY));
  // Filled by position in the loop below, so the order of the fields matters.
  struct TLook {
    int Seen = 0, StopAt = 0;
    bool Sized = true;
    int Width, Height;
  };
  const auto look = [](void* context, const std::uint8_t*, int width, int height) {
    auto& self = *static_cast<TLook*>(context);
    // Stays false once any frame has a wrong size, so one check after the look covers all of them.
    self.Sized = self.Sized && width == self.Width && height == self.Height;
    // Counts first and compares after, so a StopAt of 0 never matches and the look runs to the
    // end, while 3 stops it during the third call.
    return ++self.Seen == self.StopAt ? 1 : 0;
  };
  for (const int stopAt : {0, 3}) {
    TLook seen{0, stopAt, true, recipe.Width, recipe.Height};
    TStereoFilmFailure failure{};
    // A look that was told to stop still ends as kStereoFilmDone, unlike a split, which reports
    // kStereoFilmStopped.
    ASSERT_EQ(film::LookAtFilmEntry(fd.Get(), look, &seen, &failure), kStereoFilmDone)
        << failure.Detail;
    EXPECT_EQ(seen.Seen, stopAt == 0 ? recipe.Frames : stopAt);
    EXPECT_TRUE(seen.Sized);
  }
}

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  // The stream buffer iterators read raw bytes, so bytes that look like white space are kept.
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Each container the tool tells by content, from a film its muxer wrote; a
// Blu-ray transport stream is the same packets, each after a 4-byte time.
TEST_F(FilmTest, EachContainerIsToldByItsFirstBytes) {
  struct TCase {
    const char* Muxer;
    testing_support::TClipCodec Codec;
    graphics::TFileKind Kind;
  };
  const TCase cases[] = {
      {"mp4", testing_support::TClipCodec::kH264, graphics::TFileKind::Mp4},
      {"mov", testing_support::TClipCodec::kH264, graphics::TFileKind::Mp4},
      {"matroska", testing_support::TClipCodec::kFfv1, graphics::TFileKind::Matroska},
      {"avi", testing_support::TClipCodec::kMpeg4, graphics::TFileKind::OtherFilm},
      {"mpegts", testing_support::TClipCodec::kH264, graphics::TFileKind::OtherFilm},
      {"flv", testing_support::TClipCodec::kH264, graphics::TFileKind::OtherFilm},
      {"asf", testing_support::TClipCodec::kMpeg4, graphics::TFileKind::OtherFilm},
  };
  // Passes on no more than the first kSignatureBytes. The minimum is needed for short input, as a
  // span's first() must not ask for more than it holds. An unknown kind comes back as an empty
  // optional.
  const auto kindOf = [](const std::vector<std::uint8_t>& bytes) {
    const auto* kind = graphics::KindOfContent(
        std::span(bytes).first(std::min(bytes.size(), graphics::kSignatureBytes)));
    return kind ? std::optional(kind->Kind) : std::nullopt;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Muxer);
    TClipRecipe recipe;
    recipe.Container = c.Muxer;
    recipe.Codec = c.Codec;
    recipe.Audio = false;
    recipe.Tags = false;
    const std::vector<std::uint8_t> bytes = FileBytes(Clip(recipe, std::string("in.") + c.Muxer));
    // Comparing an optional with a value also fails when it is empty, so a container that is not
    // recognised is caught here.
    EXPECT_EQ(kindOf(bytes), c.Kind);
    if (std::string(c.Muxer) != "mpegts") continue;
    std::vector<std::uint8_t> timed;
    // Transport stream packets are 188 bytes long. With 4 bytes before each, they start at 4, 196
    // and 388 instead of 0, 188 and 376. An incomplete last packet is left out.
    for (std::size_t at = 0; at + 188 <= bytes.size(); at += 188) {
      // The last byte is the packet's number and wraps after 255, so the added bytes vary without
      // looking like a fixed signature.
      timed.insert(timed.end(), {0, 0, 0, static_cast<std::uint8_t>(at / 188)});
      timed.insert(timed.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                   bytes.begin() + static_cast<std::ptrdiff_t>(at + 188));
    }
    EXPECT_EQ(kindOf(timed), c.Kind) << "with 4-byte times";
  }
  // A text that starts with the sync byte's letter is no film.
  const std::string text = "G is for a text that merely begins with the sync byte's letter";
  // The text has 62 characters and ends long before a second packet could begin, so a single sync
  // byte must not be enough.
  EXPECT_EQ(kindOf({text.begin(), text.end()}), std::nullopt);
}

TEST_F(FilmTest, ProbeTellsTheShownSizeAndLength) {
  TClipRecipe recipe;
  recipe.Rotation = 90;
  const Fd fd(open(Clip(recipe, "in.mp4").c_str(), O_RDONLY));
  TStereoFilmInfo info{};
  TStereoFilmFailure failure{};
  ASSERT_EQ(film::ProbeFilmEntry(fd.Get(), &info, &failure), kStereoFilmDone) << failure.Detail;
  // A quarter turn exchanges the sides, and the probe must report the size as shown, not as
  // stored.
  EXPECT_EQ(info.Width, recipe.Height);
  EXPECT_EQ(info.Height, recipe.Width);
  EXPECT_NEAR(info.Seconds, testing_support::ClipMilliseconds(recipe.Frames) / 1000.0, 0.1);
}

// The view clockwise by a quarter turn: MP4's 90 degree matrix reads back as
// a turn by -90 degrees counter-clockwise, and players show it so.
std::vector<std::uint8_t> TurnedRight(const std::vector<std::uint8_t>& bgr, int width, int height) {
  // Pixel (x, y) goes to row x, column height - 1 - y, and the turned rows are height pixels long.
  // In a 64 x 48 picture the top left corner goes to column 47 of row 0, the top right.
  std::vector<std::uint8_t> turned(bgr.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        turned[3 * (static_cast<std::size_t>(x) * height + height - 1 - y) + c] =
            bgr[3 * (static_cast<std::size_t>(y) * width + x) + c];
  return turned;
}

// One film written twice, once with a 90 degree display matrix: the turned
// one's views are the other's turned, exactly (FFV1 out).
TEST_F(FilmTest, ShowsARotatedFilmUpright) {
  TSettings settings;
  settings.Codec = kStereoFilmFfv1;
  std::vector<TReadFilm> lefts;
  TClipRecipe recipe;
  recipe.Frames = 3;
  // The recipe is the same in both rounds except for the rotation, so any other difference between
  // the outputs comes from the turning.
  for (int rotation : {0, 90}) {
    recipe.Rotation = rotation;
    const TRun run = Split(Clip(recipe, "in" + std::to_string(rotation) + ".mp4"), settings);
    ASSERT_EQ(run.Outcome, kStereoFilmDone) << run.Failure.Detail;
    lefts.push_back(ReadFilm(run.Outputs[0]));
  }
  // Size and frame count are asserted before the pictures are compared, as the loop indexes both
  // films.
  ASSERT_EQ(lefts[1].Width, recipe.Height);
  ASSERT_EQ(lefts[1].Height, recipe.Width);
  ASSERT_EQ(lefts[1].Bgr.size(), lefts[0].Bgr.size());
  for (std::size_t i = 0; i < lefts[0].Bgr.size(); ++i)
    EXPECT_EQ(lefts[1].Bgr[i], TurnedRight(lefts[0].Bgr[i], recipe.Width, recipe.Height))
        << "frame " << i;
}

// Full-range and limited-range films of one scene give the same views, up
// to the rounding of each range.
TEST_F(FilmTest, ReadsLimitedAndFullRangeAlike) {
  TSettings settings;
  settings.Codec = kStereoFilmFfv1;
  std::vector<TReadFilm> views;
  for (bool full : {false, true}) {
    TClipRecipe recipe = ExactClip();
    // Chroma at full resolution, so that the red and green channels, from which the views are
    // taken, are not blurred by shared colour samples.
    recipe.PixelFormat = "yuv444p";
    recipe.FullRange = full;
    recipe.Frames = 2;
    const TRun run = Split(Clip(recipe, full ? "full.mkv" : "limited.mkv"), settings);
    ASSERT_EQ(run.Outcome, kStereoFilmDone) << run.Failure.Detail;
    views.push_back(ReadFilm(run.Outputs[0]));
    // Each film is also held against the true view, because two films that were wrong in the same
    // way would still agree with each other.
    EXPECT_GE(Psnr(testing_support::ClipViews(recipe, 0).Left, recipe.Width, recipe.Height,
                   views.back().Bgr[0], recipe.Width, 0, 0),
              40);
  }
  // Looks for the largest difference of any byte in the first frame, as an average would hide a
  // few pixels that are far off.
  int most = 0;
  for (std::size_t i = 0; i < views[0].Bgr[0].size(); ++i)
    most = std::max(most, std::abs(views[0].Bgr[0][i] - views[1].Bgr[0][i]));
  EXPECT_LE(most, 3);
}

}  // namespace

namespace {

// The caller's colour views: the anaglyph itself for the left eye, its
// negative for the right, and a record of every call.
struct TColourCalls {
  int Calls = 0, Cuts = 0, FirstCut = 0;
  // Static, so that it fits a plain function pointer; the record comes back through context. It
  // returns 0 after filling both views.
  static int Recover(void* context, const std::uint8_t* bgr, int width, int height,
                     std::uint8_t* left, std::uint8_t* right, int cut) {
    auto* calls = static_cast<TColourCalls*>(context);
    if (calls->Calls++ == 0) calls->FirstCut = cut;
    calls->Cuts += cut != 0;
    // Both outputs are packed BGR of the input's size, so one index serves all three buffers.
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 3;
    for (std::size_t i = 0; i < bytes; ++i) {
      left[i] = bgr[i];
      right[i] = static_cast<std::uint8_t>(255 - bgr[i]);
    }
    return 0;
  }
};

TEST_F(FilmTest, HandsEachFrameToTheColourRecovery) {
  TColourCalls calls;
  // Holds only a pointer to calls, which therefore has to live until Split returns.
  const TStereoFilmColour colour{&TColourCalls::Recover, &calls};
  TClipRecipe recipe = ExactClip();
  recipe.Frames = 4;
  TSettings settings;
  settings.Codec = kStereoFilmFfv1;
  // The full layout keeps both views at their whole width, so every pixel the callback wrote can
  // be found in the output.
  settings.Layout = kStereoFilmSideBySide;
  settings.Colour = &colour;
  const TRun run = Split(Clip(recipe, "in.mkv"), settings);
  ASSERT_EQ(run.Outcome, kStereoFilmDone) << run.Failure.Detail;
  EXPECT_EQ(calls.Calls, recipe.Frames);
  // The first frame has none before it and must be handed over as a cut.
  EXPECT_EQ(calls.FirstCut, 1);
  const TReadFilm out = ReadFilm(run.Outputs[0]);
  ASSERT_EQ(out.Bgr.size(), static_cast<std::size_t>(recipe.Frames));
  const testing_support::TClipViews views = testing_support::ClipViews(recipe, 0);
  // Lossless out: the left half is the anaglyph, the right half its negative.
  for (int x = 0; x < recipe.Width; ++x) {
    // Checks the top row of the first frame, where the right view starts recipe.Width pixels in.
    const std::uint8_t* left = &out.Bgr[0][3 * x];
    const std::uint8_t* right = &out.Bgr[0][3 * (recipe.Width + x)];
    // The clip holds its left view in red and its right view in green and blue. FFV1 on both sides
    // loses nothing, so the values must match exactly.
    EXPECT_EQ(left[kRed], views.Left[x]);
    EXPECT_EQ(left[kGreen], views.Right[x]);
    EXPECT_EQ(right[kRed], 255 - views.Left[x]);
    EXPECT_EQ(right[kBlue], 255 - views.Right[x]);
  }
}

}  // namespace

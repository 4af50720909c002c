// The film split's figures, whole runs on films made here: our grey
// side-by-side-half H.264 split against the ffmpeg program doing the same
// with its own filter graph and the same x264 settings; the decode and
// split alone as a share of our whole run; and the peak memory of a 4K split.

#include "film/film.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "child_peak.h"
#include "figures.h"
#include "film/input.h"
#include "film/views.h"
#include "support/film_clips.h"
#include "support/temp_dir.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

constexpr int kThreads = 8;  // the machine is shared; both sides get the same
constexpr int kCrf = 18;
// An odd count gives Median a true middle element: of three sorted times it takes index 3 / 2 = 1.
constexpr int kRuns = 3;

// Unused values default to 0, and a format that reads fewer than three simply ignores the rest.
// Every conversion in the format must take a double, and text beyond 159 characters is cut.
std::string Format(const char* format, double a, double b = 0, double c = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// Wall time, not processor time, so work done by a child process such as ffmpeg counts too. The
// steady clock cannot jump when the system time is set.
double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(const std::function<void()>& work) {
  std::vector<double> times;
  for (int run = 0; run < kRuns; ++run) times.push_back(Seconds(work));
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Truncating the output lets Median repeat the split on the same path. Both descriptors stay ours
// through the call and are closed here before the outcome is looked at; a failed split ends the
// process, so no time is reported for it.
void SplitOurs(const std::string& input, const std::string& output) {
  const int in = open(input.c_str(), O_RDONLY);
  const int out = open(output.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  TStereoFilmRequest request{};
  request.InputFd = in;
  request.Layout = kStereoFilmSideBySideHalf;
  request.LeftGrey = 2;
  request.RightGrey = 1;
  request.Outputs[0] = {out, kStereoFilmMp4};
  request.Codec = kStereoFilmH264;
  request.Crf = kCrf;
  request.Threads = kThreads;
  TStereoFilmFailure failure{};
  const int outcome = film::SplitFilmEntry(&request, &failure);
  close(in);
  close(out);
  if (outcome != kStereoFilmDone) {
    std::fprintf(stderr, "bench_film: split failed: %s\n", failure.Detail);
    std::exit(1);
  }
}

// The same views by ffmpeg's filters: red and green planes, each halved
// across, side by side, as 4:2:0 for the same x264.
void SplitByFfmpeg(const std::string& input, const std::string& output, int width, int height) {
  // For 1920 x 1080 this is "960:1080": two such halves stacked side by side make a 1920 x 1080
  // picture again.
  const std::string half = std::to_string(width / 2) + ":" + std::to_string(height);
  // The first -threads stands before -i and limits the decoder, the second limits the encoder.
  // Passthrough keeps ffmpeg from dropping or repeating frames to even out the rate, which would
  // change the amount of work compared.
  const std::string command =
      "ffmpeg -nostdin -y -v error -threads " + std::to_string(kThreads) + " -i '" + input +
      "' -filter_complex \"[0:v]format=gbrp,extractplanes=r+g[l][r];[l]scale=" + half +
      "[lh];[r]scale=" + half + "[rh];[lh][rh]hstack,format=yuv420p[v]\" -map '[v]' -map 0:a " +
      "-c:a copy -c:v libx264 -preset medium -crf " + std::to_string(kCrf) + " -threads " +
      std::to_string(kThreads) + " -fps_mode passthrough '" + output + "'";
  // Not 0 also when the shell cannot find ffmpeg. The time measured around this call includes
  // starting the shell and the program.
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "bench_film: ffmpeg failed\n");
    std::exit(1);
  }
}

// What our split does before the encoder: decode, convert, both views'
// channels, the layout.
void DecodeAndSplit(const std::string& input) {
  const int fd = open(input.c_str(), O_RDONLY);
  film::TFilmInput film(fd, kThreads);
  const film::TSize view = film.Shown();
  // Allocated once and reused for every frame, so the loop's time is not spent on buffers. `left`
  // has to be declared first, as the other two take their sizes from it.
  std::vector<std::uint8_t> left(static_cast<std::size_t>(view.Width) * view.Height),
      right(left.size()), picture(left.size() + view.Height);
  film::TBgrFrame frame;
  // The loop ends when Next returns false. Packets handed to the callback are dropped, since
  // nothing is written here.
  while (film.Next(frame, [](const AVPacket&) {})) {
    // Rows are packed without padding, 3 * 1920 = 5760 bytes apart at 1080p; the last 3 is the
    // step from one pixel to the next, against 1 in the grey planes below.
    const film::TConstPlane bgr{frame.Bgr.data(), 3 * frame.Width, frame.Width, frame.Height, 3};
    // Channel 2 of blue, green, red is red and goes to the left view; channel 1, green, goes to
    // the right, as in SplitByFfmpeg.
    film::ExtractChannel(bgr, 2, true, {left.data(), view.Width, view.Width, view.Height, 1});
    film::ExtractChannel(bgr, 1, true, {right.data(), view.Width, view.Width, view.Height, 1});
    film::Compose(kStereoFilmSideBySideHalf, {left.data(), view.Width, view.Width, view.Height, 1},
                  {right.data(), view.Width, view.Width, view.Height, 1},
                  {picture.data(), view.Width, view.Width, view.Height, 1});
  }
  close(fd);
}

testing_support::TClipRecipe FilmOf(int width, int height, int frames) {
  testing_support::TClipRecipe recipe;
  recipe.Width = width;
  recipe.Height = height;
  recipe.Frames = frames;
  // The source clip's own quality, apart from kCrf: changing the splits' setting leaves their
  // input as it was.
  recipe.Crf = 18;
  return recipe;
}

void ReportSpeed(const testing_support::TempDir& folder) {
  const testing_support::TClipRecipe recipe = FilmOf(1920, 1080, 120);
  const std::string input = folder.File("hd.mp4");
  if (!bench::MakeInChild([&] { testing_support::WriteClip(recipe, input); })) std::exit(1);
  const double ours = Median([&] { SplitOurs(input, folder.File("ours.mp4")); });
  const double theirs =
      Median([&] { SplitByFfmpeg(input, folder.File("ffmpeg.mp4"), recipe.Width, recipe.Height); });
  const double front = Median([&] { DecodeAndSplit(input); });
  // The verdict uses the unrounded times, so a ratio of 1.004 prints as 1.00 and still gets "NO".
  bench::PrintRow("1080p, 120 frames, grey sbs-half H.264: ours / ffmpeg filter graph", "<= 1.00",
                  Format("%.2f (%.2f s / %.2f s)", ours / theirs, ours, theirs),
                  ours <= theirs ? "yes" : "NO");
  bench::PrintRow("1080p decode and split alone / our whole split", "<= 15%",
                  Format("%.1f%% (%.2f s)", 100 * front / ours, front),
                  front <= 0.15 * ours ? "yes" : "NO");
}

void ReportPeak(const testing_support::TempDir& folder) {
  const std::string input = folder.File("uhd.mp4");
  if (!bench::MakeInChild([&] { testing_support::WriteClip(FilmOf(3840, 2160, 48), input); }))
    std::exit(1);
  // A child with no work shows how much of the peak is there before any split. It is printed for
  // comparison only: the 256 MiB limit applies to the whole peak, with nothing subtracted.
  const double floor = bench::PeakOfChild([] {});
  const double peak = bench::PeakOfChild([&] { SplitOurs(input, folder.File("uhd-out.mp4")); });
  bench::PrintRow("4K, 48 frames, grey sbs-half H.264: peak resident memory", "<= 256 MiB",
                  peak < 0 ? "failed"
                           : Format("%.0f MiB (a child doing nothing %.0f MiB)", peak / bench::kMiB,
                                    floor / bench::kMiB),
                  peak >= 0 && peak <= 256 * bench::kMiB ? "yes" : "NO");
}

}  // namespace

// A missed target shows only as "NO" in the table and the exit code stays 0; failing to make a
// clip or to run a timed split exits with 1.
int main() {
  std::printf("Films split into grey views, %d threads each side:\n\n", kThreads);
  bench::PrintTableHeader();
  testing_support::TempDir folder;
  // The peak comes before the timings because DecodeAndSplit later decodes inside this process,
  // and its memory should not be in place when the children are measured.
  ReportPeak(folder);
  ReportSpeed(folder);
  return 0;
}

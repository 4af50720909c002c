// The colour pair's figures: PSNR of the recovered channels on the Aloe pair
// beside the anaglyph as it is and a warp by the true disparities, PSNR on a
// rendered pair, Aloe's depth map against the true disparities, and the
// time and peak memory of Aloe and of a 6000 x 4000
// anaglyph recovered into bands as the tool takes them. A small program:
// each figure is one run of a whole picture.

#include "colour/colour.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "child_peak.h"
#include "colour_scenes.h"
#include "figures.h"
#include "support/temp_dir.h"

namespace {

constexpr int kBlue = 0, kGreen = 1, kRed = 2;
constexpr double kMiB = 1024.0 * 1024.0;

std::string Format(const char* format, double a, double b = 0, double c = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

std::string AtLeast(double measured, double target) { return measured >= target ? "yes" : "NO"; }

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The left view's green and blue taken from the right view at the true
// disparity; where that is unknown or leaves the picture, the anaglyph's own.
cv::Mat WarpByTruth(const bench::TScene& scene, const cv::Mat& anaglyph) {
  cv::Mat warped = anaglyph.clone();
  for (int y = 0; y < anaglyph.rows; ++y) {
    for (int x = 0; x < anaglyph.cols; ++x) {
      const int d = scene.LeftDisparity.at<std::uint8_t>(y, x);
      if (d == 0 || x - d < 0) continue;
      warped.at<cv::Vec3b>(y, x)[kBlue] = scene.Right.at<cv::Vec3b>(y, x - d)[kBlue];
      warped.at<cv::Vec3b>(y, x)[kGreen] = scene.Right.at<cv::Vec3b>(y, x - d)[kGreen];
    }
  }
  return warped;
}

void ReportAloe() {
  const bench::TScene aloe = bench::LoadAloe();
  const colour::TImage anaglyph = bench::MakeAnaglyph(aloe.Left, aloe.Right);
  const cv::Mat asItIs = bench::ToMat(anaglyph);
  colour::TColourPair pair;
  std::vector<double> times;
  for (int run = 0; run < 3; ++run)
    times.push_back(Seconds([&] { pair = colour::RecoverColourPair(anaglyph, frames::kRedCyan); }));
  std::sort(times.begin(), times.end());
  const cv::Mat left = bench::ToMat(pair.Left), right = bench::ToMat(pair.Right);

  const double leftFound = bench::Psnr(aloe.Left, left, {kBlue, kGreen});
  const double rightFound = bench::Psnr(aloe.Right, right, {kRed});
  bench::PrintRow("Aloe, left view's green and blue (PSNR)", ">= 21 dB",
                  Format("%.1f dB (anaglyph as it is %.1f dB, warp by true disparity %.1f dB)",
                         leftFound, bench::Psnr(aloe.Left, asItIs, {kBlue, kGreen}),
                         bench::Psnr(aloe.Left, WarpByTruth(aloe, asItIs), {kBlue, kGreen})),
                  AtLeast(leftFound, 21));
  bench::PrintRow("Aloe, right view's red (PSNR)", ">= 21 dB",
                  Format("%.1f dB (anaglyph as it is %.1f dB)", rightFound,
                         bench::Psnr(aloe.Right, asItIs, {kRed})),
                  AtLeast(rightFound, 21));
  bench::PrintRow("Aloe 1282 x 1110, time (median of 3)", "<= 3 s", Format("%.2f s", times[1]),
                  times[1] <= 3.0 ? "yes" : "NO");
}

// The views and the left view's depth map whole, as one band.
class TWholeWithDepth final : public colour::TViewSink {
 public:
  TWholeWithDepth(int width, int height)
      : Depth(std::size_t{1} * width * height),
        height_(height),
        left_(std::size_t{3} * width * height),
        right_(left_.size()) {}
  int BandRows() const override { return height_; }
  std::uint8_t* LeftBand() override { return left_.data(); }
  std::uint8_t* RightBand() override { return right_.data(); }
  std::uint16_t* DepthBand() override { return Depth.data(); }
  bool BandDone(int, int) override { return true; }

  std::vector<std::uint16_t> Depth;

 private:
  int height_;
  std::vector<std::uint8_t> left_, right_;
};

// Of the pixels whose true disparity is known, how many the map gives one
// for, and how many of those lie within a pixel of the truth.
void ReportAloeDepth() {
  const bench::TScene aloe = bench::LoadAloe();
  const colour::TImage anaglyph = bench::MakeAnaglyph(aloe.Left, aloe.Right);
  TWholeWithDepth views(anaglyph.Width, anaglyph.Height);
  colour::RecoverColourPair({anaglyph.Width, anaglyph.Height, anaglyph.Bgr.data()},
                            frames::kRedCyan, views);
  double known = 0, given = 0, close = 0;
  for (int y = 0; y < anaglyph.Height; ++y) {
    for (int x = 0; x < anaglyph.Width; ++x) {
      const int truth = aloe.LeftDisparity.at<std::uint8_t>(y, x);
      if (truth == 0) continue;
      ++known;
      const int found = views.Depth[static_cast<std::size_t>(y) * anaglyph.Width + x];
      if (found == 0) continue;
      ++given;
      if (std::abs(found - 16 * truth) <= 16) ++close;
    }
  }
  bench::PrintRow("Aloe, left depth map: given / within 1 px of the truth", "-",
                  Format("%.1f %% of known pixels / %.1f %% of those given", 100 * given / known,
                         100 * close / std::max(1.0, given)),
                  "-");
}

void ReportRendered(cv::Size size) {
  const bench::TScene scene = bench::RenderScene(size);
  const colour::TImage anaglyph = bench::MakeAnaglyph(scene.Left, scene.Right);
  const cv::Mat asItIs = bench::ToMat(anaglyph);
  const colour::TColourPair pair = colour::RecoverColourPair(anaglyph, frames::kRedCyan);
  const double leftFound = bench::Psnr(scene.Left, bench::ToMat(pair.Left), {kBlue, kGreen});
  const double rightFound = bench::Psnr(scene.Right, bench::ToMat(pair.Right), {kRed});
  const std::string name =
      "Rendered pair " + std::to_string(size.width) + " x " + std::to_string(size.height);
  bench::PrintRow(name + ", left view's green and blue (PSNR)", ">= 30 dB",
                  Format("%.1f dB (anaglyph as it is %.1f dB)", leftFound,
                         bench::Psnr(scene.Left, asItIs, {kBlue, kGreen})),
                  AtLeast(leftFound, 30));
  bench::PrintRow(name + ", right view's red (PSNR)", ">= 30 dB",
                  Format("%.1f dB (anaglyph as it is %.1f dB)", rightFound,
                         bench::Psnr(scene.Right, asItIs, {kRed})),
                  AtLeast(rightFound, 30));
}

bool RunInChild(const std::function<void()>& work) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    try {
      work();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      ::_exit(1);
    }
    std::fflush(nullptr);
    ::_exit(0);
  }
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void WriteRaw(const std::string& path, const void* data, std::size_t size) {
  std::ofstream(path, std::ios::binary)
      .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void ReadRaw(const std::string& path, void* data, std::size_t size) {
  std::ifstream(path, std::ios::binary)
      .read(static_cast<char*>(data), static_cast<std::streamsize>(size));
}

// The views as the tool takes them: bands of a few MiB, emptied as they come.
class TBands final : public colour::TViewSink {
 public:
  explicit TBands(int width)
      : rows_(std::max(32, static_cast<int>((std::size_t{4} << 20) / (std::size_t{6} * width)))),
        left_(std::size_t{3} * width * rows_),
        right_(left_.size()) {}
  int BandRows() const override { return rows_; }
  std::uint8_t* LeftBand() override { return left_.data(); }
  std::uint8_t* RightBand() override { return right_.data(); }
  bool BandDone(int, int) override { return true; }

 private:
  int rows_;
  std::vector<std::uint8_t> left_, right_;
};

// Renders a pair of `size` in a child and writes its views and anaglyph.
bool RenderInChild(cv::Size size, const std::string& anaglyph, const std::string& left,
                   const std::string& right) {
  const std::size_t bytes = size.area() * std::size_t{3};
  return RunInChild([&] {
    const bench::TScene scene = bench::RenderScene(size);
    if (!left.empty()) WriteRaw(left, scene.Left.data, bytes);
    if (!right.empty()) WriteRaw(right, scene.Right.data, bytes);
    WriteRaw(anaglyph, bench::MakeAnaglyph(scene.Left, scene.Right).Bgr.data(), bytes);
  });
}

colour::TImage ReadAnaglyph(cv::Size size, const std::string& path) {
  colour::TImage anaglyph{size.width, size.height,
                          std::vector<std::uint8_t>(size.area() * std::size_t{3})};
  ReadRaw(path, anaglyph.Bgr.data(), anaglyph.Bgr.size());
  return anaglyph;
}

bool RecoverIntoBands(const colour::TImage& anaglyph) {
  TBands bands(anaglyph.Width);
  return colour::RecoverColourPair({anaglyph.Width, anaglyph.Height, anaglyph.Bgr.data()},
                                   frames::kRedCyan, bands);
}

// The large picture is rendered in one child and recovered in another, so the
// peak printed is the recovery's own: the anaglyph, the bands and the work.
// A 1500 x 1000 picture has a working copy of the same size, so the peaks'
// difference is what grows with the picture.
void ReportLarge(const testing_support::TempDir& folder) {
  const cv::Size size(6000, 4000), smallSize(1500, 1000);
  const std::size_t bytes = size.area() * std::size_t{3};
  const std::string anaglyphPath = folder.File("anaglyph.raw");
  const std::string smallPath = folder.File("small.raw");
  const std::string leftPath = folder.File("left.raw"), rightPath = folder.File("right.raw");
  const bool rendered = RenderInChild(size, anaglyphPath, leftPath, rightPath) &&
                        RenderInChild(smallSize, smallPath, "", "");
  const double alone = [] {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
  }();
  const double smallPeak =
      rendered ? bench::PeakOfChild([&] { RecoverIntoBands(ReadAnaglyph(smallSize, smallPath)); })
               : -1;
  const bool recovered =
      smallPeak >= 0 && RunInChild([&] {
        const colour::TImage anaglyph = ReadAnaglyph(size, anaglyphPath);
        const double seconds = Seconds([&] { RecoverIntoBands(anaglyph); });
        struct rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        const double peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
        const double pixels = static_cast<double>(size.area());
        const double grown = (peak - smallPeak) / (pixels - static_cast<double>(smallSize.area()));
        bench::PrintRow("6000 x 4000 anaglyph, time", "<= 60 s", Format("%.1f s", seconds),
                        seconds <= 60.0 ? "yes" : "NO");
        bench::PrintRow(
            "6000 x 4000 anaglyph, peak memory (getrusage) beyond 1500 x 1000", "<= 6 B/px",
            Format("%.1f B/px (whole: %.0f MiB, %.1f B/px", grown, peak / kMiB, peak / pixels) +
                Format("; the parent process: %.0f MiB)", alone / kMiB),
            grown <= 6.0 ? "yes" : "NO");
        // Both views whole, only now that the peak is taken.
        const colour::TColourPair pair = colour::RecoverColourPair(anaglyph, frames::kRedCyan);
        cv::Mat truthLeft(size, CV_8UC3), truthRight(size, CV_8UC3);
        ReadRaw(leftPath, truthLeft.data, bytes);
        ReadRaw(rightPath, truthRight.data, bytes);
        bench::PrintRow("6000 x 4000 rendered pair, PSNR left green and blue / right red", "-",
                        Format("%.1f dB / %.1f dB",
                               bench::Psnr(truthLeft, bench::ToMat(pair.Left), {kBlue, kGreen}),
                               bench::Psnr(truthRight, bench::ToMat(pair.Right), {kRed})),
                        "-");
      });
  if (!recovered) bench::PrintRow("6000 x 4000 anaglyph", "<= 60 s", "failed", "NO");
}

}  // namespace

int main() {
  std::printf("Colour pair recovered from red/cyan anaglyphs, %d threads:\n\n",
              cv::getNumThreads());
  bench::PrintTableHeader();
  // The forked cases first: a child of a process whose thread pool already
  // runs could wait on workers it does not have.
  {
    testing_support::TempDir folder;
    ReportLarge(folder);
  }
  try {
    ReportAloe();
    ReportAloeDepth();
    ReportRendered(cv::Size(1024, 768));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_colour: %s\n", error.what());
    return 1;
  }
  return 0;
}

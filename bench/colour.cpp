// The colour pair's figures: PSNR and far-off pixels of the recovered channels
// on the Aloe pair (from a lossless anaglyph, from a JPEG of it, and enlarged)
// beside the anaglyph as it is and a warp by the true disparities, PSNR on
// rendered pairs with narrow, wide and quarter-width occlusions (as made and
// through a JPEG), Aloe's depth map against the true disparities beside
// OpenCV's matcher on the true views, a slanted surface's depth at full size,
// and the time and peak memory of Aloe and of a 6000 x 4000 anaglyph recovered
// into bands as the tool takes them.
// A small program: each figure is one run of a whole picture.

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
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "child_peak.h"
#include "colour/matching.h"
#include "colour_scenes.h"
#include "figures.h"
#include "support/temp_dir.h"

namespace {

constexpr int kBlue = 0, kGreen = 1, kRed = 2;
constexpr double kMiB = 1024.0 * 1024.0;

std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c, d);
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

// Of a view's recovered channels, the pixels off by more than 30 levels in
// any of them: the bands and speckles a viewer sees, which PSNR averages away.
double FarOff(const cv::Mat& truth, const cv::Mat& found, std::initializer_list<int> channels) {
  double off = 0;
  for (int y = 0; y < truth.rows; ++y) {
    for (int x = 0; x < truth.cols; ++x) {
      const cv::Vec3b a = truth.at<cv::Vec3b>(y, x), b = found.at<cv::Vec3b>(y, x);
      for (int c : channels) {
        if (std::abs(a[c] - b[c]) > 30) {
          ++off;
          break;
        }
      }
    }
  }
  return 100.0 * off / static_cast<double>(truth.total());
}

struct TViewScores {
  double Left, Right;        // PSNR, dB
  double LeftOff, RightOff;  // % of pixels off by more than 30 levels
};

TViewScores Score(const bench::TScene& scene, const colour::TColourPair& pair) {
  const cv::Mat left = bench::ToMat(pair.Left), right = bench::ToMat(pair.Right);
  return {bench::Psnr(scene.Left, left, {kBlue, kGreen}), bench::Psnr(scene.Right, right, {kRed}),
          FarOff(scene.Left, left, {kBlue, kGreen}), FarOff(scene.Right, right, {kRed})};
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
  const TViewScores png = Score(aloe, pair);
  const colour::TImage jpegAnaglyph = bench::ThroughJpeg(anaglyph, 95);
  const colour::TColourPair jpegPair = colour::RecoverColourPair(jpegAnaglyph, frames::kRedCyan);
  const TViewScores jpeg = Score(aloe, jpegPair);

  bench::PrintRow("Aloe, left view's green and blue (PSNR)", ">= 27 dB",
                  Format("%.1f dB (anaglyph as it is %.1f dB, warp by true disparity %.1f dB)",
                         png.Left, bench::Psnr(aloe.Left, asItIs, {kBlue, kGreen}),
                         bench::Psnr(aloe.Left, WarpByTruth(aloe, asItIs), {kBlue, kGreen})),
                  AtLeast(png.Left, 27));
  bench::PrintRow("Aloe, right view's red (PSNR)", ">= 27 dB",
                  Format("%.1f dB (anaglyph as it is %.1f dB)", png.Right,
                         bench::Psnr(aloe.Right, asItIs, {kRed})),
                  AtLeast(png.Right, 27));
  // Two decimals: a near miss must not print as the bound itself.
  bench::PrintRow("Aloe, pixels off by > 30 levels: left / right view", "<= 2 %",
                  Format("%.2f %% / %.2f %%", png.LeftOff, png.RightOff),
                  std::max(png.LeftOff, png.RightOff) <= 2.0 ? "yes" : "NO");
  const double loss = std::max(png.Left - jpeg.Left, png.Right - jpeg.Right);
  bench::PrintRow("Aloe from a quality-95 JPEG (4:2:0): left / right PSNR, most lost", "<= 0.5 dB",
                  Format("%.1f dB / %.1f dB, %.2f dB", jpeg.Left, jpeg.Right, loss),
                  loss <= 0.5 ? "yes" : "NO");
  // What the JPEG's blocks cost without its halved chroma.
  const TViewScores full = Score(
      aloe, colour::RecoverColourPair(bench::ThroughJpeg(anaglyph, 95, false), frames::kRedCyan));
  bench::PrintRow(
      "Aloe from a quality-95 JPEG with full chroma (4:4:4): left / right PSNR, most lost", "-",
      Format("%.1f dB / %.1f dB, %.2f dB", full.Left, full.Right,
             std::max(png.Left - full.Left, png.Right - full.Right)),
      "-");
  bench::PrintRow("Aloe from the 4:2:0 JPEG, pixels off by > 30 levels: left / right", "-",
                  Format("%.1f %% / %.1f %%", jpeg.LeftOff, jpeg.RightOff), "-");
  const cv::Mat jpegAsItIs = bench::ToMat(jpegAnaglyph);
  bench::PrintRow(
      "Aloe from the 4:2:0 JPEG, kept channels (PSNR): left's red / right's green and blue", "-",
      Format("%.1f dB / %.1f dB (the file's own %.1f dB / %.1f dB)",
             bench::Psnr(aloe.Left, bench::ToMat(jpegPair.Left), {kRed}),
             bench::Psnr(aloe.Right, bench::ToMat(jpegPair.Right), {kBlue, kGreen}),
             bench::Psnr(aloe.Left, jpegAsItIs, {kRed}),
             bench::Psnr(aloe.Right, jpegAsItIs, {kBlue, kGreen})),
      "-");
  bench::PrintRow("Aloe 1282 x 1110, time (median of 3)", "<= 1 s", Format("%.2f s", times[1]),
                  times[1] <= 1.0 ? "yes" : "NO");
}

// Aloe enlarged: the working copy is then a smaller share of the picture, so
// what its scale costs shows as the scores' fall from those at Aloe's size.
void ReportAloeEnlarged(double factor) {
  const bench::TScene aloe = bench::LoadAloe();
  bench::TScene big;
  cv::resize(aloe.Left, big.Left, cv::Size(), factor, factor, cv::INTER_CUBIC);
  cv::resize(aloe.Right, big.Right, cv::Size(), factor, factor, cv::INTER_CUBIC);
  const TViewScores found = Score(
      big, colour::RecoverColourPair(bench::MakeAnaglyph(big.Left, big.Right), frames::kRedCyan));
  bench::PrintRow(Format("Aloe enlarged %.0f times (%.0f x %.0f, cubic), PSNR left / right", factor,
                         big.Left.cols, big.Left.rows),
                  "-", Format("%.1f dB / %.1f dB", found.Left, found.Right), "-");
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

struct TDepthScore {
  double Given;     // % of the pixels with a true disparity that the map gives one for
  double BadGiven;  // % of those given that are more than 2 px off
  double Bad;       // % of all pixels with a true disparity that are unknown or > 2 px off
};

// `found(x, y)`: the disparity in sixteenths of a pixel, 0 or less unknown.
TDepthScore ScoreDepth(const cv::Mat& truth, const std::function<int(int, int)>& found) {
  double known = 0, given = 0, badGiven = 0;
  for (int y = 0; y < truth.rows; ++y) {
    for (int x = 0; x < truth.cols; ++x) {
      const int t = truth.at<std::uint8_t>(y, x);
      if (t == 0) continue;
      ++known;
      const int f = found(x, y);
      if (f <= 0) continue;
      ++given;
      if (std::abs(f - 16 * t) > 32) ++badGiven;
    }
  }
  return {100 * given / known, 100 * badGiven / std::max(1.0, given),
          100 * (known - given + badGiven) / known};
}

// OpenCV's semi-global matcher on the true views in grey, which an anaglyph
// never offers: what a matcher answers where it has the whole picture.
TDepthScore SgbmOnTruePair(const bench::TScene& scene) {
  cv::Mat left, right;
  cv::cvtColor(scene.Left, left, cv::COLOR_BGR2GRAY);
  cv::cvtColor(scene.Right, right, cv::COLOR_BGR2GRAY);
  double highest = 0;
  cv::minMaxLoc(scene.LeftDisparity, nullptr, &highest);
  const int count = (static_cast<int>(highest) + 16 + 15) / 16 * 16;
  constexpr int kBlock = 5;
  auto matcher = cv::StereoSGBM::create(0, count, kBlock, 8 * kBlock * kBlock, 32 * kBlock * kBlock,
                                        1, 0, 10, 100, 2, cv::StereoSGBM::MODE_SGBM_3WAY);
  cv::Mat disparity;
  matcher->compute(left, right, disparity);
  return ScoreDepth(scene.LeftDisparity,
                    [&](int x, int y) { return disparity.at<std::int16_t>(y, x); });
}

void ReportAloeDepth() {
  const bench::TScene aloe = bench::LoadAloe();
  const colour::TImage anaglyph = bench::MakeAnaglyph(aloe.Left, aloe.Right);
  TWholeWithDepth views(anaglyph.Width, anaglyph.Height);
  colour::RecoverColourPair({anaglyph.Width, anaglyph.Height, anaglyph.Bgr.data()},
                            frames::kRedCyan, views);
  const TDepthScore ours = ScoreDepth(aloe.LeftDisparity, [&](int x, int y) {
    return views.Depth[static_cast<std::size_t>(y) * anaglyph.Width + x];
  });
  const TDepthScore sgbm = SgbmOnTruePair(aloe);
  bench::PrintRow("Aloe, left depth map: > 2 px off or unknown, of the pixels with a truth",
                  "<= 10 %",
                  Format("%.1f %% (given for %.1f %%, %.1f %% of those > 2 px off)", ours.Bad,
                         ours.Given, ours.BadGiven),
                  ours.Bad <= 10.0 ? "yes" : "NO");
  bench::PrintRow("Aloe, OpenCV's StereoSGBM on the true grey pair, the same count", "-",
                  Format("%.1f %% (given for %.1f %%, %.1f %% of those > 2 px off)", sgbm.Bad,
                         sgbm.Given, sgbm.BadGiven),
                  "-");
}

// A surface slanting between whole pixels, on a picture matched on a copy a
// third of its size each way: how near the depth map comes at full size.
void ReportSlantDepth() {
  const cv::Size size(4800, 3200);
  constexpr double kNearest = 30, kFarthest = 70;
  const bench::TScene slant = bench::RenderSlant(size, kNearest, kFarthest);
  const colour::TImage anaglyph = bench::MakeAnaglyph(slant.Left, slant.Right);
  TWholeWithDepth views(anaglyph.Width, anaglyph.Height);
  colour::RecoverColourPair({anaglyph.Width, anaglyph.Height, anaglyph.Bgr.data()},
                            frames::kRedCyan, views);
  double error = 0, off = 0, counted = 0;
  for (int y = 0; y < size.height; ++y) {
    for (int x = static_cast<int>(kFarthest); x < size.width; ++x) {  // the right view shows it
      const double found = views.Depth[static_cast<std::size_t>(y) * size.width + x] / 16.0;
      const double miss = std::abs(found - slant.LeftDisparity.at<float>(y, x));
      error += std::min(miss, 10.0);
      if (miss > 1) ++off;
      ++counted;
    }
  }
  bench::PrintRow(
      "Slanted surface 4800 x 3200 (disparity 30 to 70 px), left depth map: mean "
      "error (capped at 10 px), > 1 px off",
      "-", Format("%.2f px, %.1f %%", error / counted, 100 * off / counted), "-");
}

void ReportRendered(cv::Size size, double nearer, double target) {
  const bench::TScene scene = bench::RenderScene(size, nearer);
  const colour::TImage anaglyph = bench::MakeAnaglyph(scene.Left, scene.Right);
  const cv::Mat asItIs = bench::ToMat(anaglyph);
  const TViewScores found = Score(scene, colour::RecoverColourPair(anaglyph, frames::kRedCyan));
  const std::string name = "Rendered pair " + std::to_string(size.width) + " x " +
                           std::to_string(size.height) + ", disc 1/" +
                           std::to_string(static_cast<int>(std::lround(1.0 / nearer))) +
                           " of the width nearer";
  // No target: the figure is shown, not judged.
  const std::string wanted = target > 0 ? Format(">= %.0f dB", target) : "-";
  const auto met = [&](double measured) { return target > 0 ? AtLeast(measured, target) : "-"; };
  bench::PrintRow(name + ", left view's green and blue (PSNR)", wanted,
                  Format("%.1f dB (anaglyph as it is %.1f dB)", found.Left,
                         bench::Psnr(scene.Left, asItIs, {kBlue, kGreen})),
                  met(found.Left));
  bench::PrintRow(name + ", right view's red (PSNR)", wanted,
                  Format("%.1f dB (anaglyph as it is %.1f dB)", found.Right,
                         bench::Psnr(scene.Right, asItIs, {kRed})),
                  met(found.Right));
  bench::PrintRow(name + ", pixels off by > 30 levels: left / right", "-",
                  Format("%.1f %% / %.1f %%", found.LeftOff, found.RightOff), "-");
  const TViewScores jpeg =
      Score(scene, colour::RecoverColourPair(bench::ThroughJpeg(anaglyph, 95), frames::kRedCyan));
  bench::PrintRow(name + ", from a quality-95 JPEG (4:2:0): left / right PSNR", "-",
                  Format("%.1f dB / %.1f dB", jpeg.Left, jpeg.Right), "-");
}

// Bars thinner than the working copy's pixels are not matched: they take
// the background's colours, and a ghost of them lies beside each. Shown to
// measure that gap, not judged.
void ReportFence(cv::Size size) {
  cv::Mat bars[2];
  const bench::TScene scene = bench::RenderFence(size, bars);
  const colour::TImage anaglyph = bench::MakeAnaglyph(scene.Left, scene.Right);
  const colour::TColourPair found = colour::RecoverColourPair(anaglyph, frames::kRedCyan);
  const cv::Mat left = bench::ToMat(found.Left), right = bench::ToMat(found.Right);
  const cv::Size working = colour::WorkingSize(size.width, size.height, false);
  const double toWorking = static_cast<double>(working.width) / size.width;
  const std::string name =
      "Fence " + std::to_string(size.width) + " x " + std::to_string(size.height) + ", bars " +
      std::to_string(size.width / 1000) + " to " + std::to_string(8 * size.width / 1000) +
      Format(" px wide (%.1f to %.1f working pixels), 1/50 of the width nearer",
             toWorking * size.width / 1000, toWorking * 8 * size.width / 1000);
  bench::PrintRow(
      name + ": left / right PSNR on the bars, then of the whole views", "-",
      Format("%.1f dB / %.1f dB", bench::Psnr(scene.Left, left, {kBlue, kGreen}, bars[0]),
             bench::Psnr(scene.Right, right, {kRed}, bars[1])) +
          Format(", %.1f dB / %.1f dB", bench::Psnr(scene.Left, left, {kBlue, kGreen}),
                 bench::Psnr(scene.Right, right, {kRed})),
      "-");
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
// The peaks' difference against a 1500 x 1000 picture is what grows with the
// picture, the working copy's growth from 0.8 to 1.4 megapixels included.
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
        const double smallPixels = static_cast<double>(smallSize.area());
        const double grown = (peak - smallPeak) / (pixels - smallPixels);
        // What does not grow: the peak less the part that does, at any size.
        const double fixed = peak - grown * pixels;
        bench::PrintRow("6000 x 4000 anaglyph, time", "<= 4 s", Format("%.1f s", seconds),
                        seconds <= 4.0 ? "yes" : "NO");
        bench::PrintRow(
            "6000 x 4000 anaglyph, peak memory (getrusage): growing part / fixed part", "<= 6 B/px",
            Format("%.1f B/px / %.0f MiB (whole: %.0f MiB", grown, fixed / kMiB, peak / kMiB) +
                Format(", %.1f B/px; the parent process: %.0f MiB)", peak / pixels, alone / kMiB),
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
    ReportAloeEnlarged(3.0);
    ReportAloeDepth();
    ReportSlantDepth();
    ReportRendered(cv::Size(1024, 768), 1.0 / 30.0, 30.0);
    ReportRendered(cv::Size(1024, 768), 1.0 / 10.0, 28.0);
    ReportRendered(cv::Size(1024, 768), 1.0 / 4.0, 0.0);
    ReportRendered(cv::Size(2048, 683), 1.0 / 4.0, 0.0);
    ReportFence(cv::Size(2000, 1500));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_colour: %s\n", error.what());
    return 1;
  }
  return 0;
}

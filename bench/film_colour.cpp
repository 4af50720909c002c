// The film colour path's figures on a 1080p clip rendered from the colour
// scenes: still frames, then a slow pan, each view with its own sensor noise.
// Frames a second of the whole path (the frame's final row pass included),
// and flicker of the recovered channels against the true views' own, where
// flicker is the mean absolute difference from one frame to the next. Each
// frame recovered on its own is shown beside it, on the first frames only.

#include "colour/film_colour.h"

#include <chrono>
#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "colour/colour.h"
#include "colour_scenes.h"
#include "figures.h"

namespace {

constexpr int kStillFrames = 30, kPanFrames = 30;
constexpr double kPanPerFrame = 0.75;  // pixels: two seconds for 45 pixels at 30 fps
constexpr double kNoise = 2.0;         // sensor noise, grey levels
constexpr int kAloneFrames = 8;

struct TClip {
  std::vector<cv::Mat> Left, Right;
  std::vector<colour::TImage> Anaglyph;
};

TClip RenderClip(cv::Size size) {
  const int reach = static_cast<int>(kPanFrames * kPanPerFrame) + 2;
  const bench::TScene scene = bench::RenderScene({size.width + reach, size.height});
  cv::RNG rng(7);
  TClip clip;
  for (int f = 0; f < kStillFrames + kPanFrames; ++f) {
    const double offset = f < kStillFrames ? 0.0 : (f - kStillFrames + 1) * kPanPerFrame;
    const cv::Matx23d move(1, 0, offset, 0, 1, 0);
    cv::Mat views[2];
    const cv::Mat* sources[2] = {&scene.Left, &scene.Right};
    for (int v = 0; v < 2; ++v) {
      cv::warpAffine(*sources[v], views[v], move, size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
      cv::Mat noise(size, CV_16SC3);
      rng.fill(noise, cv::RNG::NORMAL, 0.0, kNoise);
      cv::Mat noisy;
      cv::add(views[v], noise, noisy, cv::noArray(), CV_8UC3);
      views[v] = noisy;
    }
    clip.Left.push_back(views[0]);
    clip.Right.push_back(views[1]);
    clip.Anaglyph.push_back(bench::MakeAnaglyph(views[0], views[1]));
  }
  return clip;
}

// Mean absolute frame-to-frame difference of the left view's green and blue
// and the right view's red, the channels red/cyan loses.
double Flicker(const std::vector<cv::Mat>& left, const std::vector<cv::Mat>& right) {
  double sum = 0;
  for (std::size_t f = 1; f < left.size(); ++f) {
    cv::Mat l, r;
    cv::absdiff(left[f], left[f - 1], l);
    cv::absdiff(right[f], right[f - 1], r);
    const cv::Scalar ml = cv::mean(l), mr = cv::mean(r);
    sum += (ml[0] + ml[1] + mr[2]) / 3.0;
  }
  return sum / static_cast<double>(left.size() - 1);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Text(const char* format, double a, double b = 0) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

int main() {
  const cv::Size size(1920, 1080);
  const TClip clip = RenderClip(size);
  const std::size_t frames = clip.Anaglyph.size();
  const double trueStill = Flicker({clip.Left.begin(), clip.Left.begin() + kStillFrames},
                                   {clip.Right.begin(), clip.Right.begin() + kStillFrames});
  const double truePan = Flicker({clip.Left.begin() + kStillFrames, clip.Left.end()},
                                 {clip.Right.begin() + kStillFrames, clip.Right.end()});

  colour::TFilmColour film(size.width, size.height, frames::kRedCyan);
  std::vector<cv::Mat> left, right;
  int carried = 0;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t f = 0; f < frames; ++f) {
    left.emplace_back(size, CV_8UC3);
    right.emplace_back(size, CV_8UC3);
    carried += film.Recover(clip.Anaglyph[f].Bgr.data(), left.back().data, right.back().data,
                            f == 0) == colour::TFilmStep::Carried;
  }
  const double filmFps = static_cast<double>(frames) / SecondsSince(start);
  const double stillRatio = Flicker({left.begin(), left.begin() + kStillFrames},
                                    {right.begin(), right.begin() + kStillFrames}) /
                            trueStill;
  const double panRatio = Flicker({left.begin() + kStillFrames, left.end()},
                                  {right.begin() + kStillFrames, right.end()}) /
                          truePan;

  std::vector<cv::Mat> aloneLeft, aloneRight;
  const auto aloneStart = std::chrono::steady_clock::now();
  for (int f = 0; f < kAloneFrames; ++f) {
    const colour::TColourPair pair = colour::RecoverColourPair(clip.Anaglyph[f], frames::kRedCyan);
    aloneLeft.push_back(bench::ToMat(pair.Left));
    aloneRight.push_back(bench::ToMat(pair.Right));
  }
  const double aloneFps = kAloneFrames / SecondsSince(aloneStart);
  const double aloneRatio = Flicker(aloneLeft, aloneRight) /
                            Flicker({clip.Left.begin(), clip.Left.begin() + kAloneFrames},
                                    {clip.Right.begin(), clip.Right.begin() + kAloneFrames});

  // The last frame, the farthest from its match, against that frame alone.
  const std::size_t last = frames - 1;
  const colour::TColourPair lastAlone =
      colour::RecoverColourPair(clip.Anaglyph[last], frames::kRedCyan);
  const double filmPsnr = (bench::Psnr(clip.Left[last], left[last], {0, 1}) +
                           bench::Psnr(clip.Right[last], right[last], {2})) /
                          2;
  const double alonePsnr = (bench::Psnr(clip.Left[last], bench::ToMat(lastAlone.Left), {0, 1}) +
                            bench::Psnr(clip.Right[last], bench::ToMat(lastAlone.Right), {2})) /
                           2;

  std::printf(
      "%zu frames of 1920 x 1080: %d still, %d panning %.2f px a frame, noise %.1f;"
      " %d of them carried the last match\n\n",
      frames, kStillFrames, kPanFrames, kPanPerFrame, kNoise, carried);
  bench::PrintTableHeader();
  bench::PrintRow("Film colour, frames a second", ">= 5", Text("%.1f", filmFps),
                  filmFps >= 5 ? "yes" : "NO");
  bench::PrintRow("Still frames, flicker recovered / true", "<= 1.5", Text("%.2f", stillRatio),
                  stillRatio <= 1.5 ? "yes" : "NO");
  bench::PrintRow("Panning frames, flicker recovered / true", "<= 1.5", Text("%.2f", panRatio),
                  panRatio <= 1.5 ? "yes" : "NO");
  bench::PrintRow("Each frame alone: frames a second, still flicker / true", "-",
                  Text("%.1f, %.2f", aloneFps, aloneRatio), "-");
  bench::PrintRow("Last frame, PSNR of the lost channels: film / frame alone", "-",
                  Text("%.1f / %.1f dB", filmPsnr, alonePsnr), "-");
  return 0;
}

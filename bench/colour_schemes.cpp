// --colour in every scheme against red-cyan on one rendered pair: the PSNR
// of the channels each view lost and got back, and its difference in dB
// from red-cyan's, the floor every scheme is measured on; then each scheme's
// anaglyph through a quality-95 JPEG, as cameras and films give it, its kept
// channels beside the JPEG's own.

#include <cstdio>
#include <opencv2/core.hpp>
#include <string>

#include "colour_scenes.h"
#include "figures.h"
#include "frames/scheme.h"

namespace {

// The anaglyph of `scheme`: each channel from the view that owns it.
colour::TImage AnaglyphOf(const bench::TScene& scene, const frames::TAnaglyphScheme& scheme) {
  colour::TImage image{scene.Left.cols, scene.Left.rows, {}};
  image.Bgr.reserve(scene.Left.total() * 3);
  for (int y = 0; y < scene.Left.rows; ++y)
    for (int x = 0; x < scene.Left.cols; ++x)
      for (int c = 0; c < 3; ++c) {
        const bool left = scheme.Left.Channels & (1u << c);
        image.Bgr.push_back((left ? scene.Left : scene.Right).at<cv::Vec3b>(y, x)[c]);
      }
  return image;
}

// PSNR over the channels of `mask` (bit c for channel c).
double PsnrOver(const cv::Mat& truth, const cv::Mat& found, unsigned mask) {
  switch (mask) {
    case 0b001:
      return bench::Psnr(truth, found, {0});
    case 0b010:
      return bench::Psnr(truth, found, {1});
    case 0b100:
      return bench::Psnr(truth, found, {2});
    case 0b011:
      return bench::Psnr(truth, found, {0, 1});
    case 0b101:
      return bench::Psnr(truth, found, {0, 2});
    default:
      return bench::Psnr(truth, found, {1, 2});
  }
}

struct TSchemeScores {
  double Lost;       // the mean of both views' PSNR over the channels each of them lost
  double Kept;       // the same over the channels each kept
  double KeptInput;  // the same of the kept channels as the input holds them
};

// Both views' means of a pair against the scene's views, over the channels
// each lost when `lost`, else over those each kept.
double MeanPsnr(const bench::TScene& scene, const cv::Mat& left, const cv::Mat& right,
                const frames::TAnaglyphScheme& scheme, bool lost) {
  const unsigned flip = lost ? 0b111u : 0u;
  return (PsnrOver(scene.Left, left, flip ^ scheme.Left.Channels) +
          PsnrOver(scene.Right, right, flip ^ scheme.Right.Channels)) /
         2;
}

TSchemeScores Recovered(const bench::TScene& scene, const frames::TAnaglyphScheme& scheme,
                        bool jpeg = false) {
  const colour::TImage made = AnaglyphOf(scene, scheme);
  const colour::TImage anaglyph = jpeg ? bench::ThroughJpeg(made, 95) : made;
  const colour::TColourPair pair = colour::RecoverColourPair(anaglyph, scheme);
  const cv::Mat left = bench::ToMat(pair.Left), right = bench::ToMat(pair.Right);
  const cv::Mat input = bench::ToMat(anaglyph);
  return {MeanPsnr(scene, left, right, scheme, true), MeanPsnr(scene, left, right, scheme, false),
          MeanPsnr(scene, input, input, scheme, false)};
}

}  // namespace

int main() {
  const bench::TScene scene = bench::RenderScene({960, 540});
  bench::PrintTableHeader();
  const double floor = Recovered(scene, frames::kRedCyan).Lost;
  for (const frames::TNamedScheme& named : frames::kNamedSchemes) {
    const double psnr = named.Name == "red-cyan" ? floor : Recovered(scene, named.Scheme).Lost;
    char measured[96];
    std::snprintf(measured, sizeof measured, "%.1f dB, %+.1f dB against red-cyan", psnr,
                  psnr - floor);
    bench::PrintRow("--colour " + std::string(named.Name) + ", lost channels (PSNR)",
                    "within 3 dB of red-cyan", measured, psnr >= floor - 3 ? "yes" : "NO");
  }
  for (const frames::TNamedScheme& named : frames::kNamedSchemes) {
    const TSchemeScores jpeg = Recovered(scene, named.Scheme, true);
    char lost[32], kept[64];
    std::snprintf(lost, sizeof lost, "%.1f dB", jpeg.Lost);
    std::snprintf(kept, sizeof kept, "%.1f dB (the file's own %.1f dB)", jpeg.Kept, jpeg.KeptInput);
    const std::string name =
        "--colour " + std::string(named.Name) + " from a quality-95 JPEG (4:2:0)";
    bench::PrintRow(name + ", lost channels (PSNR)", "-", lost, "-");
    bench::PrintRow(name + ", kept channels (PSNR)", "-", kept, "-");
  }
}

// --colour in every scheme against red-cyan on one rendered pair: the PSNR
// of the channels each view lost and got back, and its difference in dB
// from red-cyan's, the floor every scheme is measured on; then each scheme's
// anaglyph through a quality-95 JPEG, as cameras and films give it.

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

// The mean of both views' PSNR over the channels each of them lost.
double RecoveredPsnr(const bench::TScene& scene, const frames::TAnaglyphScheme& scheme,
                     bool jpeg = false) {
  const colour::TImage anaglyph = AnaglyphOf(scene, scheme);
  const colour::TColourPair pair =
      colour::RecoverColourPair(jpeg ? bench::ThroughJpeg(anaglyph, 95) : anaglyph, scheme);
  const auto lostPsnr = [](const cv::Mat& truth, const colour::TImage& found,
                           const frames::TAnaglyphView& view) {
    const cv::Mat mat = bench::ToMat(found);
    switch (view.Channels) {
      case 0b001:
        return bench::Psnr(truth, mat, {1, 2});
      case 0b010:
        return bench::Psnr(truth, mat, {0, 2});
      case 0b100:
        return bench::Psnr(truth, mat, {0, 1});
      case 0b110:
        return bench::Psnr(truth, mat, {0});
      case 0b101:
        return bench::Psnr(truth, mat, {1});
      default:
        return bench::Psnr(truth, mat, {2});
    }
  };
  return (lostPsnr(scene.Left, pair.Left, scheme.Left) +
          lostPsnr(scene.Right, pair.Right, scheme.Right)) /
         2;
}

}  // namespace

int main() {
  const bench::TScene scene = bench::RenderScene({960, 540});
  bench::PrintTableHeader();
  const double floor = RecoveredPsnr(scene, frames::kRedCyan);
  for (const frames::TNamedScheme& named : frames::kNamedSchemes) {
    const double psnr = named.Name == "red-cyan" ? floor : RecoveredPsnr(scene, named.Scheme);
    char measured[96];
    std::snprintf(measured, sizeof measured, "%.1f dB, %+.1f dB against red-cyan", psnr,
                  psnr - floor);
    bench::PrintRow("--colour " + std::string(named.Name) + ", lost channels (PSNR)",
                    "within 3 dB of red-cyan", measured, psnr >= floor - 3 ? "yes" : "NO");
  }
  for (const frames::TNamedScheme& named : frames::kNamedSchemes) {
    char measured[32];
    std::snprintf(measured, sizeof measured, "%.1f dB", RecoveredPsnr(scene, named.Scheme, true));
    bench::PrintRow("--colour " + std::string(named.Name) +
                        " from a quality-95 JPEG (4:2:0), lost channels (PSNR)",
                    "-", measured, "-");
  }
}

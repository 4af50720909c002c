#include "colour/colour.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "colour/matching.h"
#include "colour/transfer.h"

namespace colour {
namespace {

// Matching and filling run on a copy of at most this many pixels; only the
// final row pass sees the full size, so memory beyond the input and the two
// outputs stays bounded whatever the picture's size.
constexpr double kWorkingPixels = 700'000.0;

std::size_t CheckedByteCount(const TImage& image) {
  if (image.Width < 0 || image.Height < 0)
    throw std::invalid_argument("colour: negative picture size");
  const std::int64_t pixels = std::int64_t{image.Width} * image.Height;
  if (pixels > kMaxPixels) throw std::length_error("colour: picture too large");
  const auto bytes = static_cast<std::size_t>(pixels) * 3;
  if (image.Bgr.size() != bytes)
    throw std::invalid_argument("colour: byte count does not match the picture size");
  return bytes;
}

// A grey anaglyph shows one picture to both eyes: there is nothing to recover.
bool IsGrey(const TImage& image) {
  const std::uint8_t* p = image.Bgr.data();
  for (std::size_t i = 0; i < image.Bgr.size(); i += 3)
    if (p[i] != p[i + 1] || p[i] != p[i + 2]) return false;
  return true;
}

cv::Mat WorkingCopy(const cv::Mat& full) {
  const double scale = std::min(1.0, std::sqrt(kWorkingPixels / static_cast<double>(full.total())));
  if (scale >= 1.0) return full;
  const cv::Size size(std::max(1, static_cast<int>(std::lround(full.cols * scale))),
                      std::max(1, static_cast<int>(std::lround(full.rows * scale))));
  cv::Mat working;
  cv::resize(full, working, size, 0, 0, cv::INTER_AREA);
  return working;
}

}  // namespace

TColourPair RecoverColourPair(const TImage& anaglyph) {
  CheckedByteCount(anaglyph);
  TColourPair pair{anaglyph, anaglyph};
  if (anaglyph.Bgr.empty() || IsGrey(anaglyph)) return pair;

  // OpenCV only reads through this header; the input is never written.
  const cv::Mat full(anaglyph.Height, anaglyph.Width, CV_8UC3,
                     const_cast<std::uint8_t*>(anaglyph.Bgr.data()));
  const cv::Mat working = WorkingCopy(full);
  cv::Mat channels[3];
  cv::split(working, channels);
  const TStereoMatch match = MatchViews(channels[2], channels[1]);
  const TWorkingTransfer transfer = FillWorkingCopy(working, match);
  ComposeViews(anaglyph, transfer, pair);
  return pair;
}

}  // namespace colour

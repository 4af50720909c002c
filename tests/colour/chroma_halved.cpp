/*
 * A first pass stores each pixel's luma and sums chroma per block; a second rebuilds the pixels
 * from their own luma and their block's mean chroma.
 */
#include "chroma_halved.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace colour_tests {
namespace {
constexpr int kBlue = 0, kGreen = 1, kRed = 2;
}  // namespace

colour::TImage ChromaHalved(const colour::TImage& image) {
  const int width = image.Width, height = image.Height;
  std::vector<double> luma(static_cast<std::size_t>(width) * height);
  // Halves round up, so 5 x 3 pixels give 3 x 2 blocks; the size_t factor keeps the product out of
  // int.
  std::vector<double> cb((width + 1) / 2 * std::size_t{1} * ((height + 1) / 2)), cr(cb.size());
  std::vector<int> counts(cb.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      const double b = image.Bgr[3 * i + kBlue], g = image.Bgr[3 * i + kGreen],
                   r = image.Bgr[3 * i + kRed];
      luma[i] = 0.299 * r + 0.587 * g + 0.114 * b;
      const std::size_t block = static_cast<std::size_t>(y / 2) * ((width + 1) / 2) + x / 2;
      // Chroma stays signed around zero, with no 128 offset to undo later.
      cb[block] += -0.168736 * r - 0.331264 * g + 0.5 * b;
      cr[block] += 0.5 * r - 0.418688 * g - 0.081312 * b;
      // At odd sizes edge blocks hold one or two pixels, so the mean needs the real count, which
      // is at least 1.
      ++counts[block];
    }
  }
  colour::TImage out = image;
  // Averaged chroma can leave the byte range: black beside one pure red pixel in a full block gets
  // blue 1.772 * -10.76, about -19, clamped to 0.
  const auto toByte = [](double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      const std::size_t block = static_cast<std::size_t>(y / 2) * ((width + 1) / 2) + x / 2;
      const double u = cb[block] / counts[block], v = cr[block] / counts[block];
      out.Bgr[3 * i + kBlue] = toByte(luma[i] + 1.772 * u);
      out.Bgr[3 * i + kGreen] = toByte(luma[i] - 0.344136 * u - 0.714136 * v);
      out.Bgr[3 * i + kRed] = toByte(luma[i] + 1.402 * v);
    }
  }
  return out;
}

}  // namespace colour_tests

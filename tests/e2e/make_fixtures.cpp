// Writes the end-to-end test's files into a folder: an anaglyph and the
// bytes its right frame must be saved as.
//
// The anaglyph is 64 x 64, red 200, green 20, blue 10, with a dark disc in the
// red channel and a bright one, further right, in the blue channel; its
// middle pixel is background, so each pane's middle shows 200 or 10 grey.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/bmp_builder.h"

namespace {

constexpr int kWidth = 64, kHeight = 64;

bool InDisc(int x, int y, int centreX) {
  const int dx = x - centreX, dy = y - kHeight / 2;
  return dx * dx + dy * dy <= 81;
}

testing_support::BmpLayout Picture(const std::vector<std::uint32_t>& pixels) {
  testing_support::BmpLayout bmp;
  bmp.Width = kWidth;
  bmp.Height = kHeight;
  bmp.BitCount = 32;
  bmp.SizeImage = 4 * kWidth * kHeight;
  bmp.PixelData = testing_support::PixelRows(32, kWidth, kHeight, pixels);
  return bmp;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<std::uint32_t> anaglyph, rightFrame;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t red = InDisc(x, y, 16) ? 40 : 200;
      const std::uint32_t blue = InDisc(x, y, 21) ? 230 : 10;
      anaglyph.push_back(red << 16 | 20 << 8 | blue);
      rightFrame.push_back(blue << 16 | blue << 8 | blue);
    }
  }
  testing_support::WriteFile(folder + "/anaglyph.bmp",
                             testing_support::BuildBmp(Picture(anaglyph)));
  testing_support::WriteFile(folder + "/expected-right.bmp",
                             testing_support::BuildBmp(Picture(rightFrame)));
  return 0;
}

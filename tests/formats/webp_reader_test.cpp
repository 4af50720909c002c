// WebP files made by libwebp, read back and compared with libwebp's own
// decode (lossy) or with the pixels that went in (lossless).

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "rows.h"

namespace formats_test {
namespace {

// RGBA samples whose alpha runs through 0 (colour under it kept) to 255.
Samples Rgba(int width, int height) { return Pattern(width, height, 4, 256, 7); }

struct WebpCase {
  const char* Name;
  int Width;
  int Height;
  bool Lossless;
};

class WebpTest : public testing::TestWithParam<WebpCase> {};

TEST_P(WebpTest, RowsAreWhatLibwebpDecodes) {
  const WebpCase& c = GetParam();
  const Samples rgba = Rgba(c.Width, c.Height);
  const Bytes file = EncodeWebp(rgba, c.Lossless);
  const auto decoded = Decode(file);
  ASSERT_EQ(decoded.Width, c.Width);
  ASSERT_EQ(decoded.Height, c.Height);
  EXPECT_EQ(decoded.Pixels, PixelsOf(DecodeWebpReference(file)));
  // Lossless: the stored colour, alpha ignored and nothing composited.
  if (c.Lossless) {
    EXPECT_EQ(decoded.Pixels, PixelsOf(rgba));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WebpTest,
                         testing::Values(WebpCase{"Lossy", 67, 33, false},
                                         WebpCase{"Lossless", 67, 33, true},
                                         WebpCase{"LossyOnePixel", 1, 1, false},
                                         WebpCase{"LosslessOnePixel", 1, 1, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(WebpReader, OfAnAnimationTheFirstFrameIsRead) {
  const Samples rgba = Rgba(19, 11);
  const auto decoded = Decode(EncodeAnimatedWebp(rgba));
  ASSERT_EQ(decoded.Width, 19);
  EXPECT_EQ(decoded.Pixels, PixelsOf(rgba));
}

// Where upright pixel (x, y) comes from in a `width` x `height` stored picture.
Pixels Upright(const Pixels& stored, int width, int height, int orientation) {
  const bool exchanged = orientation >= 5;
  const int w = exchanged ? height : width, h = exchanged ? width : height;
  Pixels out;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int sx = orientation == 3 ? width - 1 - x : orientation == 6 ? y : width - 1 - y;
      const int sy = orientation == 3 ? height - 1 - y : orientation == 6 ? height - 1 - x : x;
      out.push_back(stored[static_cast<std::size_t>(sy) * width + sx]);
    }
  }
  return out;
}

// The orientation, and whether the chunk starts with JPEG's "Exif\0\0".
class WebpOrientationTest : public testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(WebpOrientationTest, FramesAreUpright) {
  const auto [orientation, named] = GetParam();
  const Samples rgba = Rgba(7, 4);
  Bytes exif = ExifTiffBytes(orientation, orientation == 8);
  if (named) exif.insert(exif.begin(), {'E', 'x', 'i', 'f', 0, 0});
  const auto decoded = Decode(WithWebpExif(EncodeWebp(rgba, true), exif));
  ASSERT_EQ(decoded.Width, orientation == 3 ? 7 : 4);
  ASSERT_EQ(decoded.Height, orientation == 3 ? 4 : 7);
  EXPECT_EQ(decoded.Pixels, Upright(PixelsOf(rgba), 7, 4, orientation));
}

INSTANTIATE_TEST_SUITE_P(Exif, WebpOrientationTest,
                         testing::Combine(testing::Values(3, 6, 8), testing::Bool()),
                         [](const auto& info) {
                           return "Orientation" + std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "AfterExifName" : "");
                         });

// An animation's canvas may be larger than its frames; VP8X keeps its
// width - 1 and height - 1 in 24 bits each at 24 and 27.
TEST(WebpReader, ACanvasBeyondThePixelLimitIsRefused) {
  Bytes file = EncodeAnimatedWebp(Rgba(4, 4));
  ASSERT_EQ(std::string(file.begin() + 12, file.begin() + 16), "VP8X");
  for (std::size_t at : {24u, 27u}) {  // 20000 - 1 = 0x004E1F
    file[at] = 0x1F, file[at + 1] = 0x4E, file[at + 2] = 0x00;
  }
  EXPECT_EQ(FailureOf(file), Expected(formats::messages::kTooLarge, "WebP"));
}

TEST(WebpReader, BrokenFilesFailWithTheirKind) {
  const Bytes good = EncodeWebp(Rgba(67, 33), false);
  EXPECT_EQ(FailureOf(Bytes(good.begin(), good.begin() + 14)),
            Expected(formats::messages::kTruncated, "WebP"));
  EXPECT_EQ(FailureOf(Bytes(good.begin(), good.begin() + good.size() / 2)),
            Expected(formats::messages::kTruncated, "WebP"));
  Bytes unknown = good;
  unknown[12] = 'X';  // a whole file with no chunk WebP knows
  EXPECT_EQ(FailureOf(unknown), Expected(formats::messages::kCorrupt, "WebP"));
  Bytes garbled = good;
  for (std::size_t i = 30; i < 60; ++i) garbled[i] ^= 0x5A;  // the first partition's header
  EXPECT_EQ(FailureOf(garbled), Expected(formats::messages::kCorrupt, "WebP"));
}

}  // namespace
}  // namespace formats_test

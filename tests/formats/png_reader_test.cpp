// PNG files of every colour type and bit depth, made by libpng, read back
// through the row source and compared with the samples that went in.

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <string>

#include "rows.h"

namespace formats_test {
namespace {

struct PngCase {
  const char* Name;
  int ColourType;
  int BitDepth;
  int Width;
  int Height;
  bool Interlaced;
};

int ChannelsOf(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;
  }
}

// What a row source hands out for the samples: 16 bits keep their top byte,
// grey below 8 bits spreads over 0 to 255, alpha is dropped.
Pixels ExpectedPixels(const Samples& s, int colourType, int depth, const Bytes& palette) {
  Pixels out;
  for (int y = 0; y < s.Height; ++y) {
    for (int x = 0; x < s.Width; ++x) {
      auto eight = [&](int c) -> unsigned {
        const unsigned v = s.At(x, y, c);
        if (depth == 16) return v >> 8;
        if (depth < 8) return v * 255 / ((1u << depth) - 1);
        return v;
      };
      unsigned r, g, b;
      if (colourType == PNG_COLOR_TYPE_PALETTE) {
        const unsigned i = s.At(x, y, 0);
        r = palette[3 * i], g = palette[3 * i + 1], b = palette[3 * i + 2];
      } else if (colourType & PNG_COLOR_MASK_COLOR) {
        r = eight(0), g = eight(1), b = eight(2);
      } else {
        r = g = b = eight(0);
      }
      out.push_back(r << 16 | g << 8 | b);
    }
  }
  return out;
}

Bytes PaletteOf(int entries) {
  Bytes palette;
  for (int i = 0; i < entries; ++i) {
    palette.push_back(static_cast<std::uint8_t>(i * 37 + 5));
    palette.push_back(static_cast<std::uint8_t>(255 - i * 11));
    palette.push_back(static_cast<std::uint8_t>(i * 73));
  }
  return palette;
}

class PngTest : public testing::TestWithParam<PngCase> {};

TEST_P(PngTest, RowsAreTheSamplesThatWentIn) {
  const PngCase& c = GetParam();
  const int channels = ChannelsOf(c.ColourType);
  const unsigned levels = 1u << c.BitDepth;
  const bool palette = c.ColourType == PNG_COLOR_TYPE_PALETTE;
  const Samples samples = Pattern(c.Width, c.Height, channels, palette ? levels - 1 : levels, 3);
  PngOptions options;
  options.ColourType = c.ColourType;
  options.BitDepth = c.BitDepth;
  options.Interlaced = c.Interlaced;
  if (palette) {
    options.Palette = PaletteOf(static_cast<int>(levels) - 1);
    // Transparency on the palette changes nothing: the stored colour counts.
    options.PaletteAlpha = {0, 128, 255};
  }
  const auto decoded = Decode(EncodePng(samples, options));
  EXPECT_EQ(decoded.Width, c.Width);
  EXPECT_EQ(decoded.Height, c.Height);
  EXPECT_EQ(decoded.Pixels, ExpectedPixels(samples, c.ColourType, c.BitDepth, options.Palette));
}

std::vector<PngCase> Cases() {
  std::vector<PngCase> cases;
  struct {
    const char* Name;
    int Type;
    std::vector<int> Depths;
  } const kinds[] = {
      {"Grey", PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},
      {"GreyAlpha", PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
      {"Rgb", PNG_COLOR_TYPE_RGB, {8, 16}},
      {"Rgba", PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
      {"Palette", PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
  };
  for (const auto& kind : kinds) {
    for (int depth : kind.Depths) {
      for (bool interlaced : {false, true}) {
        cases.push_back({kind.Name, kind.Type, depth, 67, 33, interlaced});
      }
    }
  }
  cases.push_back({"OnePixel", PNG_COLOR_TYPE_RGB, 8, 1, 1, false});
  cases.push_back({"OnePixel", PNG_COLOR_TYPE_GRAY, 1, 1, 1, true});
  cases.push_back({"OneColumn", PNG_COLOR_TYPE_PALETTE, 4, 1, 9, true});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(ColourTypes, PngTest, testing::ValuesIn(Cases()), [](const auto& info) {
  const PngCase& c = info.param;
  return std::string(c.Name) + std::to_string(c.BitDepth) + "Bit" + std::to_string(c.Width) + "x" +
         std::to_string(c.Height) + (c.Interlaced ? "Interlaced" : "");
});

TEST(PngReader, ExifOrientationSixTurnsThePictureClockwise) {
  const Samples samples = Pattern(5, 3, 3);
  PngOptions options;
  options.Orientation = 6;
  const auto decoded = Decode(EncodePng(samples, options));
  ASSERT_EQ(decoded.Width, 3);
  ASSERT_EQ(decoded.Height, 5);
  const Pixels stored = formats_test::PixelsOf(samples);
  // The stored bottom-left corner is the top-left one once turned.
  EXPECT_EQ(decoded.Pixels[0], stored[2 * 5 + 0]);
  EXPECT_EQ(decoded.Pixels[2], stored[0]);
  EXPECT_EQ(decoded.Pixels[4 * 3 + 2], stored[4]);
}

// The file with one byte changed and its chunk's CRC left as it was, or made
// right again when `fixCrc` (so only the content is wrong).
Bytes WithByte(Bytes file, std::size_t at, std::uint8_t value, bool fixCrc) {
  file[at] = value;
  if (fixCrc) {
    // Find the chunk holding `at`: chunks start after the 8-byte signature.
    std::size_t chunk = 8;
    while (true) {
      const std::size_t length = std::size_t{file[chunk]} << 24 | file[chunk + 1] << 16 |
                                 file[chunk + 2] << 8 | file[chunk + 3];
      if (at < chunk + 8 + length) {
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, file.data() + chunk + 4, static_cast<uInt>(length + 4)));
        for (int i = 0; i < 4; ++i)
          file[chunk + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        break;
      }
      chunk += 12 + length;
    }
  }
  return file;
}

TEST(PngReader, BrokenFilesFailWithTheirKind) {
  const Bytes good = EncodePng(Pattern(67, 33, 3), {});
  const std::string truncated = Expected(formats::messages::kTruncated, "PNG");
  const std::string corrupt = Expected(formats::messages::kCorrupt, "PNG");
  const std::string tooLarge = Expected(formats::messages::kTooLarge, "PNG");
  // IHDR: width @16, height @20; the first IDAT follows IHDR at 33.
  EXPECT_EQ(FailureOf(Bytes(good.begin(), good.begin() + 20)), truncated);
  EXPECT_EQ(FailureOf(Bytes(good.begin(), good.begin() + good.size() / 2)), truncated);
  EXPECT_EQ(FailureOf(Bytes(good.begin(), good.end() - 12)), truncated) << "no IEND";
  EXPECT_EQ(FailureOf(WithByte(good, 60, good[60] ^ 0x55, false)), corrupt) << "bad CRC";
  EXPECT_EQ(FailureOf(WithByte(good, 44, good[44] ^ 0x55, true)), corrupt) << "bad zlib data";
  // 20000 x 20000 claims 4e8 pixels, beyond the limit of 2^28.
  Bytes bomb = WithByte(good, 18, 0x4E, false);
  bomb = WithByte(bomb, 19, 0x20, false);
  bomb = WithByte(bomb, 22, 0x4E, false);
  bomb = WithByte(bomb, 23, 0x20, true);
  EXPECT_EQ(FailureOf(bomb), tooLarge);
}

}  // namespace
}  // namespace formats_test

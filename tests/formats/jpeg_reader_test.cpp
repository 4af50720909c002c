// JPEG files made by libjpeg, read through the row source and compared pixel
// by pixel with what libjpeg itself decodes of the same file.

#include "formats/jpeg_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "formats/input.h"
#include "rows.h"

namespace formats_test {
namespace {

// The last field has a default, so a row in the table names it only when it is true; the other
// seven must come in this order, the two sampling factors after the channel count.
struct JpegCase {
  const char* Name;
  int Width;
  int Height;
  int Channels;
  int HSampling;
  int VSampling;
  bool Progressive;
  bool Arithmetic = false;
};

class JpegTest : public testing::TestWithParam<JpegCase> {};

// The reader and the reference decode the same bytes, so what the lossy coding lost is lost on
// both sides and the pixels can be compared exactly. Comparing with the pattern itself would need
// a tolerance.
TEST_P(JpegTest, RowsAreWhatLibjpegDecodes) {
  const JpegCase& c = GetParam();
  JpegOptions options;
  options.HSampling = c.HSampling;
  options.VSampling = c.VSampling;
  options.Progressive = c.Progressive;
  options.Arithmetic = c.Arithmetic;
  const Bytes file = EncodeJpeg(Pattern(c.Width, c.Height, c.Channels), options);
  const auto decoded = Decode(file);
  EXPECT_EQ(decoded.Width, c.Width);
  EXPECT_EQ(decoded.Height, c.Height);
  EXPECT_EQ(decoded.Pixels, PixelsOf(DecodeJpegReference(file)));
}

// Neither side of 67 x 33 is a multiple of 8 or 16, so the last blocks are only partly picture: at
// 2 x 2 sampling a coded unit covers 16 x 16 pixels, and 67 = 4 * 16 + 3, 33 = 2 * 16 + 1. The
// one-pixel and one-row cases go to the extreme, where nearly all of a unit is padding to be cut
// off; 17 is one pixel past a unit.
INSTANTIATE_TEST_SUITE_P(Layouts, JpegTest,
                         testing::Values(JpegCase{"Baseline420", 67, 33, 3, 2, 2, false},
                                         JpegCase{"Baseline444", 67, 33, 3, 1, 1, false},
                                         JpegCase{"Baseline422", 67, 33, 3, 2, 1, false},
                                         JpegCase{"Baseline440", 67, 33, 3, 1, 2, false},
                                         JpegCase{"Progressive420", 67, 33, 3, 2, 2, true},
                                         JpegCase{"Progressive444", 67, 33, 3, 1, 1, true},
                                         JpegCase{"Arithmetic420", 67, 33, 3, 2, 2, false, true},
                                         JpegCase{"Grey", 67, 33, 1, 1, 1, false},
                                         JpegCase{"GreyProgressive", 67, 33, 1, 1, 1, true},
                                         JpegCase{"OnePixel", 1, 1, 3, 2, 2, false},
                                         JpegCase{"OneRowProgressive", 17, 1, 3, 2, 2, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(JpegReader, GreyGivesEqualChannels) {
  const auto decoded = Decode(EncodeJpeg(Pattern(9, 5, 1)));
  for (std::uint32_t p : decoded.Pixels) {
    // The shift is not masked, so this also demands that the byte above red is zero.
    EXPECT_EQ(p >> 16, p & 0xFF);
    EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF);
  }
}

// The file without its APP14 (Adobe) segment, which libjpeg writes for CMYK.
Bytes WithoutAdobeMarker(const Bytes& file) {
  // The two bytes of the start marker carry no length, so they are copied before the walk begins.
  Bytes out(file.begin(), file.begin() + 2);
  std::size_t at = 2;
  // The walk ends at the start-of-scan marker (0xDA): behind it comes entropy-coded data, which
  // has no lengths to step by.
  while (at + 4 <= file.size() && file[at] == 0xFF && file[at + 1] != 0xDA) {
    // A segment's big-endian length counts its own two bytes but not the two of the marker. A
    // length of 14 therefore moves 16 bytes on.
    const std::size_t end = at + 2 + (std::size_t{file[at + 2]} << 8 | file[at + 3]);
    if (file[at + 1] != 0xEE) out.insert(out.end(), file.begin() + at, file.begin() + end);
    at = end;
  }
  // Everything from the scan onwards is copied as it stands.
  out.insert(out.end(), file.begin() + at, file.end());
  return out;
}

// CMYK is read inverted (255 is no ink), as Adobe stores it, also where its
// marker is missing. Flat patches, so the lossy coding leaves their middle
// almost exact.
class JpegCmykTest : public testing::TestWithParam<bool> {};

// With 255 as no ink, each colour channel comes to ink * black / 255. The first patch (255, 0,
// 255, 255) gives 0xFF00FF, the second 255 * 128 / 255 = 128 in each channel, which is 0x80, and
// the last 0.
TEST_P(JpegCmykTest, InvertedCmykBecomesRgb) {
  const std::array<std::array<std::uint16_t, 4>, 3> patches = {
      {{255, 0, 255, 255}, {255, 255, 255, 128}, {0, 0, 0, 0}}};
  Samples cmyk{48, 16, 4, {}};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 48; ++x)
      for (std::uint16_t v : patches[static_cast<std::size_t>(x / 16)]) cmyk.Values.push_back(v);
  JpegOptions options;
  options.Quality = 100;
  Bytes file = EncodeJpeg(cmyk, options);
  // The parameter says whether the marker stays. The size check below shows that one was really
  // taken out; without it both runs could read the same marked file unnoticed.
  if (!GetParam()) {
    const Bytes marked = file;
    file = WithoutAdobeMarker(marked);
    // Marker, length, "Adobe", version, two flag words, transform.
    ASSERT_EQ(file.size() + 16, marked.size());
  }
  const auto decoded = Decode(file);
  // Allows each channel to be off by 3 and ignores the top byte. The casts to int come before the
  // subtraction, since an unsigned difference below zero would wrap.
  auto near = [](std::uint32_t pixel, std::uint32_t want) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(int(pixel >> shift & 0xFF) - int(want >> shift & 0xFF)) > 3) return false;
    }
    return true;
  };
  // Row 8 and columns 8, 24 and 40 are the middles of the three 16 x 16 patches, as far from the
  // edges as possible.
  EXPECT_PRED2(near, decoded.Pixels[8 * 48 + 8], 0xFF00FFu) << "magenta";
  EXPECT_PRED2(near, decoded.Pixels[8 * 48 + 24], 0x808080u) << "half black";
  EXPECT_PRED2(near, decoded.Pixels[8 * 48 + 40], 0x000000u) << "all ink";
}

INSTANTIATE_TEST_SUITE_P(Markers, JpegCmykTest, testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "WithAdobeMarker" : "WithoutAdobeMarker");
});

// Orientation turns the picture: where the stored corners land.
struct OrientationCase {
  // Exchanged tells whether width and height swap, as they do for a quarter turn.
  int Orientation;
  bool Exchanged;
  int TopLeftFrom;  // which stored corner: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
};

class JpegOrientationTest : public testing::TestWithParam<OrientationCase> {};

TEST_P(JpegOrientationTest, FramesAreUpright) {
  const OrientationCase& c = GetParam();
  const Samples samples = Pattern(16, 8, 3);
  JpegOptions options;
  options.Orientation = c.Orientation;
  const Bytes file = EncodeJpeg(samples, options);
  // libjpeg does not act on the EXIF orientation, so the reference gives the pixels as stored, 16
  // to a row.
  const Pixels stored = PixelsOf(DecodeJpegReference(file));
  const auto decoded = Decode(file);
  ASSERT_EQ(decoded.Width, c.Exchanged ? 8 : 16);
  ASSERT_EQ(decoded.Height, c.Exchanged ? 16 : 8);
  // In the numbering of TopLeftFrom. Orientation 6 has index 2, so the upright picture of 8 x 16
  // must begin with stored[112], the first pixel of the last stored row.
  const std::uint32_t corners[] = {stored[0], stored[15], stored[7 * 16], stored[7 * 16 + 15]};
  EXPECT_EQ(decoded.Pixels[0], corners[c.TopLeftFrom]);
  // Every stored pixel is there once: the same multiset of values.
  Pixels a = decoded.Pixels, b = stored;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
}

INSTANTIATE_TEST_SUITE_P(Exif, JpegOrientationTest,
                         testing::Values(OrientationCase{3, false, 3}, OrientationCase{6, true, 2},
                                         OrientationCase{8, true, 1}),
                         [](const auto& info) {
                           return "Orientation" + std::to_string(info.param.Orientation);
                         });

// XMP and EXIF both travel in APP1 segments and differ only in the name they start with. The XMP
// one goes in directly behind the start marker, so it is met first; the exchanged sides show that
// the search went on to the EXIF one.
TEST(JpegReader, AnXmpSegmentBeforeTheExifOneSaysNothing) {
  JpegOptions options;
  options.Orientation = 6;
  Bytes file = EncodeJpeg(Pattern(16, 8, 3), options);
  const std::string xmp = "http://ns.adobe.com/xap/1.0/";
  // The length covers the name, its closing zero and the two length bytes: 28 + 1 + 2 = 31, which
  // fits the low byte.
  Bytes segment = {0xFF, 0xE1, 0, static_cast<std::uint8_t>(xmp.size() + 1 + 2)};
  segment.insert(segment.end(), xmp.begin(), xmp.end());
  segment.push_back(0);
  file.insert(file.begin() + 2, segment.begin(), segment.end());
  const auto decoded = Decode(file);
  EXPECT_EQ(decoded.Width, 8);
  EXPECT_EQ(decoded.Height, 16);
}

TEST(JpegReader, BrokenFilesFailWithTheirKind) {
  const Bytes good = EncodeJpeg(Pattern(67, 33, 3));
  const std::string truncated = Expected(formats::messages::kTruncated, "JPEG");
  const std::string corrupt = Expected(formats::messages::kCorrupt, "JPEG");
  // The start marker and one byte of the next marker.
  EXPECT_EQ(FailureOf(Bytes(good.begin(), good.begin() + 3)), truncated);
  EXPECT_EQ(FailureOf(Bytes(good.begin(), good.begin() + good.size() / 2)), truncated)
      << "libjpeg would hand out grey rows";
  EXPECT_EQ(FailureOf(Bytes(good.begin(), good.end() - 2)), truncated) << "no end marker";
  Bytes marker = good;
  // Overwritten in place, so the length and the end marker stay as they were and the failure has
  // to be corruption, not truncation.
  marker[good.size() - 40] = 0xFF;  // a restart marker where none belongs
  marker[good.size() - 39] = 0xD3;
  EXPECT_EQ(FailureOf(marker), corrupt);
  Bytes junk = good;
  // Byte 20 follows the start marker (2) and an APP0 segment of 18 bytes.
  junk.insert(junk.begin() + 20, {0x12, 0x34, 0x56});  // between APP0 and the next marker
  EXPECT_EQ(FailureOf(junk), corrupt);
}

// A progressive file is held as coefficients, 2 bytes a sample: 512 x 512
// at 4:4:4 needs 1.5 MiB of them.
TEST(JpegReader, AProgressiveFileBeyondTheMemoryLimitIsTooLarge) {
  const Bytes file =
      EncodeJpeg(Pattern(512, 512, 3), {.Progressive = true, .HSampling = 1, .VSampling = 1});
  // Opened outside the try block: the limit must not stop the opening, only the reading of rows.
  auto source = formats::OpenJpegRows(formats::MemoryInput(file), 1L << 20);
  try {
    formats_test::ReadAll(*source);
    ADD_FAILURE() << "decoded within 1 MiB";
  } catch (const formats::EPictureFormat& e) {
    EXPECT_EQ(Shown(e.Value()), Expected(formats::messages::kTooLarge, "JPEG"));
  }
  // The same file with 4 MiB of room decodes in full, so it was the limit that stopped the first
  // attempt and not the file.
  auto roomy = formats::OpenJpegRows(formats::MemoryInput(file), 4L << 20);
  EXPECT_EQ(formats_test::ReadAll(*roomy).Pixels, PixelsOf(DecodeJpegReference(file)));
}

TEST(JpegReader, TwelveBitSamplesAreNotSupported) {
  Bytes file = EncodeJpeg(Pattern(8, 8, 3));
  // SOF0: FF C0, length (2), then the sample precision.
  for (std::size_t i = 0; i + 4 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xC0) {
      file[i + 4] = 12;
      break;
    }
  }
  EXPECT_EQ(FailureOf(file), Expected(formats::messages::kUnsupported, "JPEG"));
}

// 65288 a side stays below libjpeg's own maximum of 65500, so the refusal cannot rest on that. The
// picture would have about 4.26 billion pixels, while the file holds data for 8 x 8.
TEST(JpegReader, ABombHeaderIsRefusedBeforeDecoding) {
  Bytes file = EncodeJpeg(Pattern(8, 8, 3), JpegOptions{.Progressive = true});
  // SOF2: FF C2, length (2), precision (1), height (2), width (2).
  for (std::size_t i = 0; i + 8 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xC2) {
      file[i + 5] = file[i + 7] = 0xFF;  // 65288 x 65288
      file[i + 6] = file[i + 8] = 0x08;
      break;
    }
  }
  EXPECT_EQ(FailureOf(file), Expected(formats::messages::kTooLarge, "JPEG"));
}

}  // namespace
}  // namespace formats_test

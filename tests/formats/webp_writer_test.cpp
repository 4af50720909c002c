// The WebP writer, each file decoded by libwebp's own decoder: lossless
// exact, lossy close, grey as grey, the settings reaching the encoder, and
// the pictures WebP cannot hold refused before any row.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/exceptions.h"
#include "formats/messages.h"
#include "formats/writers.h"
#include "support/bmp_builder.h"
#include "support/format_encoders.h"
#include "support/temp_dir.h"
#include "write_fixtures.h"

namespace {

using formats::TOutputType;
using formats::TWriteOptions;
using testing_support::Bytes;
using testing_support::TempDir;
using write_fixtures::TOutputFile;
// The expected pixels below depend on this choice: `ExpectedRgb` puts the first frame's columns in
// the left half. With another layout its order would have to change too.
constexpr formats::TPairLayout kSideBySide = formats::TPairLayout::SideBySide;

using write_fixtures::MakeFrame;
using write_fixtures::Textured;
using write_fixtures::TFrame;

// What libwebp decodes for the frames: red, green, blue, the left frame's
// row beside the right's for a pair.
std::vector<std::uint16_t> ExpectedRgb(const std::vector<const TFrame*>& frames) {
  // Needs at least one frame, and the first one's height serves for all, so the frames of a pair
  // must be equally tall. Two 67 x 33 frames give 2 * 67 * 33 * 3 = 13266 samples.
  std::vector<std::uint16_t> out;
  for (int y = 0; y < frames[0]->Height; ++y) {
    for (const TFrame* frame : frames) {
      // Frames hold blue, green, red and a filler byte, so the samples are taken as 2, 1, 0.
      // Leaving out byte 3 is what shows that the filler did not reach the picture.
      const std::uint8_t* p = frame->Row(y);
      for (int x = 0; x < frame->Width; ++x, p += 4) out.insert(out.end(), {p[2], p[1], p[0]});
    }
  }
  return out;
}

// Peak signal-to-noise ratio in decibels, with 255 as the peak. `b` is indexed by the length of
// `a`, so the caller must have checked that both are equally long. If all samples are off by 3,
// the mean square is 9 and the result 10 * log10(65025 / 9), about 38.6; off by 4 it is about
// 36.1.
double Psnr(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b) {
  double squares = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = double(a[i]) - double(b[i]);
    squares += d * d;
  }
  // Equal pictures would divide by zero below; infinity passes any lower bound.
  if (squares == 0) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(255.0 * 255.0 * double(a.size()) / squares);
}

Bytes WriteFrame(const TempDir& dir, const TFrame& frame, const TWriteOptions& options) {
  const std::string path = dir.File("frame.webp");
  {
    // The inner block destroys the writer first and then closes the descriptor it was given, both
    // before the file is read back.
    TOutputFile file(path);
    auto writer =
        formats::MakeFrameWriter(TOutputType::WebP, file.Fd(), frame.Width, frame.Height, options);
    for (int y = 0; y < frame.Height; ++y) writer->PutRow(y, frame.Row(y));
    writer->Finish();
  }
  return testing_support::ReadFile(path);
}

// For every y one frame's row and then the other's, as the split hands them.
Bytes WritePair(const TempDir& dir, const TFrame& left, const TFrame& right,
                const TWriteOptions& options) {
  // `left.Width` is the width of one frame, while the written picture is twice as wide. Both
  // halves of a row are handed over before the next row starts, and both sides are finished before
  // the block closes the file.
  const std::string path = dir.File("pair.webp");
  {
    TOutputFile file(path);
    auto pair = formats::MakePairWriter(TOutputType::WebP, kSideBySide, file.Fd(), left.Width,
                                        left.Height, options);
    for (int y = 0; y < left.Height; ++y) {
      pair->Left().PutRow(y, left.Row(y));
      pair->Right().PutRow(y, right.Row(y));
    }
    pair->Left().Finish();
    pair->Right().Finish();
  }
  return testing_support::ReadFile(path);
}

// The bitstream's chunk in a simple-format file: "VP8 " lossy, "VP8L" lossless.
std::string BitstreamOf(const Bytes& file) {
  // The file starts with "RIFF", a 4-byte size and "WEBP", so the first chunk's name is at bytes
  // 12 to 15. A file too short for that gives an empty string, which fails the comparison instead
  // of reading past the end.
  return file.size() < 16 ? std::string() : std::string(file.begin() + 12, file.begin() + 16);
}

// ---------------------------------------------------------------------------

struct TReadBackCase {
  // Becomes the last part of the test's name, so only letters, digits and underscores will do.
  const char* Name;
  bool Pair;
  bool Colour;
  bool Lossless;
  // The size of one frame; for a pair the decoded picture is expected at twice this width.
  int Width;
  int Height;
};

class WebpReadBackTest : public testing::TestWithParam<TReadBackCase> {};

TEST_P(WebpReadBackTest, LibwebpDecodesTheFrames) {
  const TReadBackCase& c = GetParam();
  // The two frames run in opposite directions: in grey the first starts at 30 and brightens, the
  // second starts at 220 and darkens. Swapped halves therefore cannot pass as coding error.
  const TFrame left = MakeFrame(c.Width, c.Height, 0, c.Colour);
  const TFrame right = MakeFrame(c.Width, c.Height, 1, c.Colour);
  TWriteOptions options;
  options.Colour = c.Colour;
  options.Lossless = c.Lossless;
  TempDir dir;
  const Bytes file = c.Pair ? WritePair(dir, left, right, options) : WriteFrame(dir, left, options);

  // Checked apart from the pixels, because a lossless file would also meet the lossy bound and so
  // hide an ignored `Lossless` option.
  EXPECT_EQ(BitstreamOf(file), c.Lossless ? "VP8L" : "VP8 ");
  const testing_support::Samples decoded = testing_support::DecodeWebpReference(file);
  EXPECT_EQ(decoded.Width, c.Pair ? 2 * c.Width : c.Width);
  EXPECT_EQ(decoded.Height, c.Height);
  const auto expected = c.Pair ? ExpectedRgb({&left, &right}) : ExpectedRgb({&left});
  // Stops the test here on a mismatch, since `Psnr` and the grey loop rely on full and equally
  // long sample lists.
  ASSERT_EQ(decoded.Values.size(), expected.size());
  if (c.Lossless) {
    EXPECT_EQ(decoded.Values, expected);
    return;
  }
  // Quality 95 on smooth frames; a swapped channel or half is far below.
  EXPECT_GE(Psnr(decoded.Values, expected), 38.0);
  // Samples come in threes, so red and blue are both held against the green between them, and `i /
  // 3` in the message is the pixel's index.
  if (!c.Colour) {
    // Grey stays grey: no chroma but libwebp's rounding.
    for (std::size_t i = 0; i < decoded.Values.size(); i += 3) {
      ASSERT_LE(std::abs(decoded.Values[i] - decoded.Values[i + 1]), 1) << i / 3;
      ASSERT_LE(std::abs(decoded.Values[i + 2] - decoded.Values[i + 1]), 1) << i / 3;
    }
  }
}

// 67 and 33 are odd and no multiples of 16, so lossy coding meets partly filled blocks and half
// chroma samples at the edges.
INSTANTIATE_TEST_SUITE_P(
    Forms, WebpReadBackTest,
    testing::Values(TReadBackCase{"lossless_grey_1x1", false, false, true, 1, 1},
                    TReadBackCase{"lossless_grey_67x33", false, false, true, 67, 33},
                    TReadBackCase{"lossless_colour_67x33", false, true, true, 67, 33},
                    TReadBackCase{"lossy_grey_67x33", false, false, false, 67, 33},
                    TReadBackCase{"lossy_colour_1x1", false, true, false, 1, 1},
                    TReadBackCase{"lossy_colour_67x33", false, true, false, 67, 33},
                    TReadBackCase{"pair_lossless_grey_67x33", true, false, true, 67, 33},
                    TReadBackCase{"pair_lossless_colour_67x33", true, true, true, 67, 33},
                    TReadBackCase{"pair_lossy_grey_67x33", true, false, false, 67, 33},
                    TReadBackCase{"pair_lossy_colour_67x33", true, true, false, 67, 33}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------

TEST(WebpSettingsTest, QualityReachesTheLossyEncoderAndLosslessIgnoresIt) {
  // Noise rather than the smooth frame, whose files could be too small for the quality to show in
  // their size.
  const TFrame frame = Textured(64, 64);
  TempDir dir;
  // All calls write to the same path. That works because the file is truncated on opening and the
  // bytes are returned before the next call.
  const auto write = [&](int quality, bool lossless) {
    TWriteOptions options;
    options.Quality = quality;
    options.Lossless = lossless;
    return WriteFrame(dir, frame, options);
  };
  const Bytes q100 = write(100, false), q95 = write(95, false), q50 = write(50, false),
              q1 = write(1, false);
  // The comparisons are strict: a quality that did not reach the encoder would give four files of
  // equal size and fail here.
  EXPECT_GT(q100.size(), q95.size());
  EXPECT_GT(q95.size(), q50.size());
  EXPECT_GT(q50.size(), q1.size());
  EXPECT_EQ(write(1, true), write(95, true));
}

// ---------------------------------------------------------------------------

struct TSizeCase {
  const char* Name;
  bool Pair;
  int Width;
  int Height;
  bool Refused;
};

class WebpSizeTest : public testing::TestWithParam<TSizeCase> {};

// The message of the EUnwritablePicture `step` throws; empty when none.
template <class Step>
std::string RefusalOf(Step&& step) {
  // Only this exception type is caught. Any other one leaves the function and fails the test, so
  // it cannot be taken for acceptance.
  try {
    step();
  } catch (const formats::EUnwritablePicture& e) {
    return e.what();
  }
  return {};
}

// The writer and the memory estimate refuse alike, before any row.
TEST_P(WebpSizeTest, RefusesPicturesPastWebpsLimit) {
  const TSizeCase& c = GetParam();
  TempDir dir;
  TOutputFile file(dir.File("out.webp"));
  // The estimate takes no descriptor, so it has to refuse from the size alone.
  const std::string held = RefusalOf([&] {
    if (c.Pair) {
      formats::PairWriterHeldBytes(TOutputType::WebP, kSideBySide, c.Width, c.Height, {});
    } else {
      formats::FrameWriterHeldBytes(TOutputType::WebP, c.Width, c.Height, {});
    }
  });
  const std::string writer = RefusalOf([&] {
    if (c.Pair) {
      formats::MakePairWriter(TOutputType::WebP, kSideBySide, file.Fd(), c.Width, c.Height, {});
    } else {
      formats::MakeFrameWriter(TOutputType::WebP, file.Fd(), c.Width, c.Height, {});
    }
  });
  // `what()` is compared with the German text of the message; an empty string stands for a size
  // that was accepted.
  const std::string expected = c.Refused ? formats::messages::kWebpTooLarge.German : "";
  EXPECT_EQ(held, expected);
  EXPECT_EQ(writer, expected);
}

// WebP allows 16383 pixels a side. For a pair the doubled width counts: 2 * 8191 = 16382 still
// fits, 2 * 8192 = 16384 does not.
INSTANTIATE_TEST_SUITE_P(Sizes, WebpSizeTest,
                         testing::Values(TSizeCase{"frame_widest", false, 16383, 1, false},
                                         TSizeCase{"frame_tallest", false, 1, 16383, false},
                                         TSizeCase{"frame_wide", false, 16384, 1, true},
                                         TSizeCase{"frame_tall", false, 1, 16384, true},
                                         TSizeCase{"pair_widest", true, 8191, 1, false},
                                         TSizeCase{"pair_doubled", true, 8192, 1, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// What the budget counts: the held picture at 4 bytes a pixel and more for
// libwebp, lossless more than lossy; a pair the picture of both frames;
// nothing for the types that stream.
TEST(WebpHeldBytesTest, CountsTheHeldPictureOnlyForWebp) {
  // Both start from the defaults and differ only in `Lossless`, so the difference between the
  // estimates comes from that option.
  TWriteOptions lossy, lossless;
  lossless.Lossless = true;
  const std::uint64_t pixels = 1000 * 500;
  const std::uint64_t frame = formats::FrameWriterHeldBytes(TOutputType::WebP, 1000, 500, lossy);
  EXPECT_GT(frame, 4 * pixels);
  EXPECT_GT(formats::FrameWriterHeldBytes(TOutputType::WebP, 1000, 500, lossless), frame);
  // Two frames 500 wide make the same 1000 x 500 picture as the single frame above, so the
  // estimates must be equal and not merely close.
  EXPECT_EQ(formats::PairWriterHeldBytes(TOutputType::WebP, kSideBySide, 500, 500, lossy), frame);
  for (TOutputType type : {TOutputType::Png, TOutputType::Jpeg, TOutputType::Tiff}) {
    EXPECT_EQ(formats::FrameWriterHeldBytes(type, 1000, 500, lossy), 0u);
    EXPECT_EQ(formats::PairWriterHeldBytes(type, kSideBySide, 500, 500, lossy), 0u);
  }
}

}  // namespace

// The output writers, each file read back by a reader that shares no code
// with its encoder: Pillow for the pixels and the Multi-Picture offsets,
// exiftool for the JPS and MPO structure, tiffinfo for the TIFF fields.

#include "formats/writers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "formats/cores.h"
#include "formats/exceptions.h"
#include "formats/messages.h"
#include "graphics/exceptions.h"
#include "support/temp_dir.h"
#include "write_fixtures.h"

namespace {

using formats::TOutputType;
using formats::TWriteOptions;
// The pair tests share this layout. JPS and MPO are given it as well, although the one stores the
// right frame first and the other keeps two separate pictures.
constexpr formats::TPairLayout kSideBySide = formats::TPairLayout::SideBySide;
using testing_support::TempDir;

using namespace write_fixtures;

// ---------------------------------------------------------------------------

struct TTypeCase {
  const char* Name;
  std::string_view Path;
  TOutputType Type;
};

class OutputTypeTest : public testing::TestWithParam<TTypeCase> {};

TEST_P(OutputTypeTest, FollowsTheExtensionWithoutRegardToCase) {
  EXPECT_EQ(formats::OutputTypeOf(GetParam().Path), GetParam().Type);
}

// What counts is the text after the last dot of the last path component, so the dots in
// "out.d/frame" and "dir.png/x.jps" are not taken for the file's own. A name without an extension,
// with only a leading dot or with nothing after its dot means BMP, whereas an extension that is
// present but not known gives `Unknown`.
INSTANTIATE_TEST_SUITE_P(
    Names, OutputTypeTest,
    testing::Values(TTypeCase{"bmp", "a.bmp", TOutputType::Bmp},
                    TTypeCase{"bmp_upper", "A.BMP", TOutputType::Bmp},
                    TTypeCase{"no_extension", "frame", TOutputType::Bmp},
                    TTypeCase{"dot_in_folder_only", "out.d/frame", TOutputType::Bmp},
                    TTypeCase{"hidden_file", "out/.frame", TOutputType::Bmp},
                    TTypeCase{"png_mixed_case", "x.PnG", TOutputType::Png},
                    TTypeCase{"jpg", "x.jpg", TOutputType::Jpeg},
                    TTypeCase{"jpeg_upper", "x.JPEG", TOutputType::Jpeg},
                    TTypeCase{"tif", "x.tif", TOutputType::Tiff},
                    TTypeCase{"tiff_upper", "x.TIFF", TOutputType::Tiff},
                    TTypeCase{"webp_upper", "x.WEBP", TOutputType::WebP},
                    TTypeCase{"jps", "dir.png/x.jps", TOutputType::Jps},
                    TTypeCase{"mpo_upper", "x.MPO", TOutputType::Mpo},
                    TTypeCase{"other", "x.gif", TOutputType::Unknown},
                    TTypeCase{"last_extension_counts", "x.png.txt", TOutputType::Unknown},
                    TTypeCase{"trailing_dot", "x.", TOutputType::Bmp}),
    [](const auto& info) { return std::string(info.param.Name); });

// A pair type is one that holds nothing but pairs. PNG, JPEG, TIFF and BMP are no pair types, yet
// `MakePairWriter` takes them and puts both frames into one picture; the reverse, a single frame
// as JPS, is refused in `WriterArgumentsTest`.
TEST(OutputTypeTest, OnlyJpsAndMpoArePairTypes) {
  for (TOutputType type : {TOutputType::Bmp, TOutputType::Png, TOutputType::Jpeg, TOutputType::Tiff,
                           TOutputType::WebP, TOutputType::Unknown}) {
    EXPECT_FALSE(formats::IsPairType(type));
  }
  EXPECT_TRUE(formats::IsPairType(TOutputType::Jps));
  EXPECT_TRUE(formats::IsPairType(TOutputType::Mpo));
}

// ---------------------------------------------------------------------------

enum class TShape { Frame, Pair };

// `Width` and `Height` are those of one frame. `Shape` selects the factory function, since the
// same type, PNG for example, can be written either way.
struct TWriteCase {
  const char* Name;
  TOutputType Type;
  TShape Shape;
  bool Colour;
  int Width;
  int Height;
  // 1: every row encoded on the caller, no helper having a token; 0: all cores.
  unsigned Cores = 0;
};

// Selects the comparison in the read-back test: a tolerance for the types that store JPEG data,
// equality for the rest. A new lossy type in the table has to be added here, or its rounding
// counts as an error.
bool Lossy(TOutputType type) {
  return type == TOutputType::Jpeg || type == TOutputType::Jps || type == TOutputType::Mpo;
}

// The name Pillow reports after looking at the content. JPS has none of its own there: it is an
// ordinary JPEG with an additional segment, so it falls to the default together with JPEG.
std::string PillowFormat(TOutputType type) {
  switch (type) {
    case TOutputType::Png:
      return "PNG";
    case TOutputType::Tiff:
      return "TIFF";
    case TOutputType::Mpo:
      return "MPO";
    default:
      return "JPEG";
  }
}

class WriteReadBackTest : public testing::TestWithParam<TWriteCase> {};

// Every type, grey and colour, at 1 x 1 and an odd size, decoded by Pillow
// and held against the frames: equal for the lossless types, close for JPEG.
TEST_P(WriteReadBackTest, PillowDecodesTheFrames) {
  // A missing Pillow skips the test, so a run without it says nothing about the pixels.
  if (!HavePillow()) GTEST_SKIP() << "python3-pil is not installed";
  const TWriteCase& c = GetParam();
  // `hardware_concurrency` may return 0 when the count is unknown, and `max` turns that into one
  // core. The count is set for every case, so a one-core case leaves nothing behind for the next.
  formats::ShareCores(c.Cores != 0 ? c.Cores : std::max(1u, std::thread::hardware_concurrency()));
  const TFrame left = MakeFrame(c.Width, c.Height, 0, c.Colour);
  const TFrame right = MakeFrame(c.Width, c.Height, 1, c.Colour);
  TempDir dir;
  // The name has no extension on purpose of the test's logic: the type goes to the factory
  // directly, and Pillow has to recognise the format from the bytes.
  const std::string path = dir.File("out");
  TWriteOptions options;
  options.Colour = c.Colour;
  {
    TOutputFile file(path);
    if (c.Shape == TShape::Frame) {
      // The writer is a temporary that lives until the end of this statement. It is therefore gone
      // before the block closes the file, and the file is complete before Pillow opens it.
      FeedFrame(*formats::MakeFrameWriter(c.Type, file.Fd(), c.Width, c.Height, options), left);
    } else {
      FeedPair(*formats::MakePairWriter(c.Type, kSideBySide, file.Fd(), c.Width, c.Height, options),
               left, right);
    }
  }

  std::vector<TBytes> expected;
  int width = c.Width;
  // One byte a pixel for grey, three in the order red, green, blue for colour, which is the form
  // Pillow's raw data has.
  const TBytes l = Packed(left, c.Colour);
  const TBytes r = Packed(right, c.Colour);
  if (c.Shape == TShape::Frame) {
    expected = {l};
  } else if (c.Type == TOutputType::Mpo) {
    // MPO keeps two pictures, so two entries of the single width are expected. The other pair
    // types give one entry of double width.
    expected = {l, r};
  } else {
    width *= 2;
    // JPS is cross-eyed: the right eye's frame in the left half.
    expected = {c.Type == TOutputType::Jps ? Beside(r, l, c.Height) : Beside(l, r, c.Height)};
  }

  // The script's error output is joined to its normal output. If it fails, its message is read as
  // the header, and the format check below shows the first word of it.
  const TDecoded decoded = ReadWithPillow(path);
  EXPECT_EQ(decoded.Format, PillowFormat(c.Type));
  EXPECT_EQ(decoded.Mode, c.Colour ? "RGB" : "L");
  EXPECT_EQ(decoded.Width, width);
  EXPECT_EQ(decoded.Height, c.Height);
  // Must stop the test on a mismatch, because the loop indexes the decoded frames by the expected
  // count.
  ASSERT_EQ(decoded.Pixels.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // `MaxDifference` compares only up to the end of the shorter list, so without this check a
    // picture cut short could pass.
    ASSERT_EQ(decoded.Pixels[i].size(), expected[i].size()) << "frame " << i;
    if (Lossy(c.Type)) {
      // Quality 95 on smooth rows; a swapped channel or frame is off by 40 or more.
      const bool seam = c.Colour && width != c.Width;
      // With a seam at 67 the columns 65 to 68 are left out. Grey pairs have no chroma to blend,
      // and the pictures of an MPO have no common edge, so for them, as for single frames, -1
      // keeps all columns in the comparison.
      EXPECT_LE(MaxDifference(decoded.Pixels[i], expected[i], width, c.Colour ? 3 : 1,
                              seam ? c.Width : -1),
                8)
          << "frame " << i;
    } else {
      EXPECT_EQ(decoded.Pixels[i], expected[i]) << "frame " << i;
    }
  }
}

// 67 x 33 leaves partly filled blocks at the right and lower edges, and 1 x 1 is the smallest
// picture there is. The cases named one_core repeat forms from above with `Cores` at 1, so that
// both ways of encoding are held to the same pixels.
INSTANTIATE_TEST_SUITE_P(
    Types, WriteReadBackTest,
    testing::Values(
        TWriteCase{"png_grey_1x1", TOutputType::Png, TShape::Frame, false, 1, 1},
        TWriteCase{"png_grey_67x33", TOutputType::Png, TShape::Frame, false, 67, 33},
        TWriteCase{"png_colour_1x1", TOutputType::Png, TShape::Frame, true, 1, 1},
        TWriteCase{"png_colour_67x33", TOutputType::Png, TShape::Frame, true, 67, 33},
        // Wider than libpng lets its reader take by default.
        TWriteCase{"png_grey_1000001x2", TOutputType::Png, TShape::Frame, false, 1000001, 2},
        TWriteCase{"jpeg_grey_1x1", TOutputType::Jpeg, TShape::Frame, false, 1, 1},
        TWriteCase{"jpeg_grey_67x33", TOutputType::Jpeg, TShape::Frame, false, 67, 33},
        TWriteCase{"jpeg_colour_1x1", TOutputType::Jpeg, TShape::Frame, true, 1, 1},
        TWriteCase{"jpeg_colour_67x33", TOutputType::Jpeg, TShape::Frame, true, 67, 33},
        TWriteCase{"tiff_grey_1x1", TOutputType::Tiff, TShape::Frame, false, 1, 1},
        TWriteCase{"tiff_grey_67x33", TOutputType::Tiff, TShape::Frame, false, 67, 33},
        TWriteCase{"tiff_colour_1x1", TOutputType::Tiff, TShape::Frame, true, 1, 1},
        TWriteCase{"tiff_colour_67x33", TOutputType::Tiff, TShape::Frame, true, 67, 33},
        TWriteCase{"pair_png_grey_67x33", TOutputType::Png, TShape::Pair, false, 67, 33},
        TWriteCase{"pair_png_colour_1x1", TOutputType::Png, TShape::Pair, true, 1, 1},
        TWriteCase{"pair_jpeg_grey_67x33", TOutputType::Jpeg, TShape::Pair, false, 67, 33},
        TWriteCase{"pair_jpeg_colour_67x33", TOutputType::Jpeg, TShape::Pair, true, 67, 33},
        TWriteCase{"pair_tiff_colour_67x33", TOutputType::Tiff, TShape::Pair, true, 67, 33},
        TWriteCase{"jps_grey_67x33", TOutputType::Jps, TShape::Pair, false, 67, 33},
        TWriteCase{"jps_colour_1x1", TOutputType::Jps, TShape::Pair, true, 1, 1},
        TWriteCase{"jps_colour_67x33", TOutputType::Jps, TShape::Pair, true, 67, 33},
        TWriteCase{"mpo_grey_1x1", TOutputType::Mpo, TShape::Pair, false, 1, 1},
        TWriteCase{"mpo_grey_67x33", TOutputType::Mpo, TShape::Pair, false, 67, 33},
        TWriteCase{"mpo_colour_67x33", TOutputType::Mpo, TShape::Pair, true, 67, 33},
        TWriteCase{"jpeg_colour_67x33_one_core", TOutputType::Jpeg, TShape::Frame, true, 67, 33, 1},
        TWriteCase{"jps_grey_67x33_one_core", TOutputType::Jps, TShape::Pair, false, 67, 33, 1},
        TWriteCase{"mpo_colour_67x33_one_core", TOutputType::Mpo, TShape::Pair, true, 67, 33, 1},
        TWriteCase{"png_colour_67x33_one_core", TOutputType::Png, TShape::Frame, true, 67, 33, 1},
        TWriteCase{"tiff_grey_67x33_one_core", TOutputType::Tiff, TShape::Frame, false, 67, 33, 1}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------

// The BMP pair, byte for byte: the headers a converted 32-bit frame carries
// and the two frames' rows beside each other, bottom row first.
TBytes ExpectedBitmapPair(const TFrame& left, const TFrame& right, bool colour) {
  // Worked for two 67 x 33 frames: the picture is 134 wide, its pixels take 4 * 134 * 33 = 17688
  // bytes, and with the 54 header bytes the file has 17742. At 4 bytes a pixel the rows need no
  // padding.
  const std::uint32_t width = 2 * static_cast<std::uint32_t>(left.Width);
  const std::uint32_t imageSize = 4 * width * static_cast<std::uint32_t>(left.Height);
  TBytes out;
  // BMP numbers are little-endian. Writing them byte by byte keeps the expectation independent of
  // the machine and of structure padding.
  auto u16 = [&](std::uint32_t v) {
    out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  // The 14-byte file header. 0x4D42 comes out as the letters "BM", and the last value is the
  // offset of the pixels, 14 + 40 = 54.
  u16(0x4D42), u32(54 + imageSize), u32(0), u32(54);
  // The info header, starting with its own size of 40. The positive height says that the bottom
  // row is stored first; then follow one plane and 32 bits a pixel.
  u32(40), u32(width), u32(static_cast<std::uint32_t>(left.Height)), u16(1), u16(32);
  // No compression, then the size of the pixel data. The four zeros are the two resolutions and
  // the two palette counts, which complete the 40 bytes.
  u32(0), u32(imageSize), u32(0), u32(0), u32(0), u32(0);
  for (int y = left.Height - 1; y >= 0; --y) {
    for (const TFrame* frame : {&left, &right}) {
      const std::uint8_t* p = frame->Row(y);
      for (int x = 0; x < frame->Width; ++x, p += 4) {
        const std::uint8_t grey = p[0];
        // A grey picture repeats the first byte in all three channels. The fourth is expected as
        // 0, while the fixture's frames carry 0xA5 there, so a plain copy of the input row would
        // fail.
        out.insert(out.end(), {p[0], colour ? p[1] : grey, colour ? p[2] : grey, 0});
      }
    }
  }
  return out;
}

struct TBitmapPairCase {
  const char* Name;
  bool Colour;
  bool BottomUp;  // rows handed over from the bottom, as a BMP source stores them
};

class BitmapPairTest : public testing::TestWithParam<TBitmapPairCase> {};

// Both row orders are compared with the same expected bytes: where a row lands depends on its
// number and not on when it arrives.
TEST_P(BitmapPairTest, WritesTheHeadersAndBothHalvesOfEveryRow) {
  const TBitmapPairCase& c = GetParam();
  const TFrame left = MakeFrame(67, 33, 0, c.Colour);
  const TFrame right = MakeFrame(67, 33, 1, c.Colour);
  TempDir dir;
  const std::string path = dir.File("pair.bmp");
  {
    TOutputFile file(path);
    TWriteOptions options;
    options.Colour = c.Colour;
    auto pair = formats::MakePairWriter(TOutputType::Bmp, kSideBySide, file.Fd(), 67, 33, options);
    // This is what permits the bottom-up case below. A writer that answers true, as the PNG writer
    // does, takes rows from the top only.
    EXPECT_FALSE(pair->Left().NeedsTopDown());
    for (int i = 0; i < 33; ++i) {
      // For bottom-up, step 0 hands over row 32 and step 32 row 0. Both frames still receive the
      // same row in one step.
      const int y = c.BottomUp ? 32 - i : i;
      pair->Left().PutRow(y, left.Row(y));
      pair->Right().PutRow(y, right.Row(y));
    }
    pair->Left().Finish();
    pair->Right().Finish();
  }
  EXPECT_EQ(ReadFile(path), ExpectedBitmapPair(left, right, c.Colour));
}

INSTANTIATE_TEST_SUITE_P(Forms, BitmapPairTest,
                         testing::Values(TBitmapPairCase{"grey_top_down", false, false},
                                         TBitmapPairCase{"grey_bottom_up", false, true},
                                         TBitmapPairCase{"colour_top_down", true, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------

TEST(SideBySideTest, TakesEitherFrameFirstInEachRow) {
  // The right frame's row arrives first each time, but the expected picture has the left frame on
  // the left: the half is decided by the side a row is given to, not by the order of arrival.
  if (!HavePillow()) GTEST_SKIP() << "python3-pil is not installed";
  const TFrame left = MakeFrame(67, 33, 0, false);
  const TFrame right = MakeFrame(67, 33, 1, false);
  TempDir dir;
  const std::string path = dir.File("pair.png");
  {
    TOutputFile file(path);
    FeedPair(*formats::MakePairWriter(TOutputType::Png, kSideBySide, file.Fd(), 67, 33, {}), left,
             right,
             /*rightFirst=*/true);
  }
  const TDecoded decoded = ReadWithPillow(path);
  ASSERT_EQ(decoded.Pixels.size(), 1u);
  EXPECT_EQ(decoded.Pixels[0], Beside(Packed(left, false), Packed(right, false), 33));
}

TEST(SideBySideTest, RefusesAFrameRunningARowAhead) {
  const TFrame frame = MakeFrame(5, 3, 0, false);
  TempDir dir;
  TOutputFile file(dir.File("pair.png"));
  auto pair = formats::MakePairWriter(TOutputType::Png, kSideBySide, file.Fd(), 5, 3, {});
  // Row 0 still lacks its right half here, so the pair cannot move on to row 1. The pair is then
  // destroyed unfinished, which must not throw or hang.
  pair->Left().PutRow(0, frame.Row(0));
  EXPECT_THROW(pair->Left().PutRow(1, frame.Row(1)), std::logic_error);
}

TEST(FrameWriterTest, RefusesRowsOutOfOrderAndAnEarlyFinish) {
  const TFrame frame = MakeFrame(5, 3, 0, false);
  TempDir dir;
  TOutputFile file(dir.File("frame.png"));
  // The steps build on each other. The refused row 1 must leave the writer as it was, because row
  // 0 is accepted right after it, and `Finish` is refused because only one of three rows has come.
  auto writer = formats::MakeFrameWriter(TOutputType::Png, file.Fd(), 5, 3, {});
  EXPECT_TRUE(writer->NeedsTopDown());
  EXPECT_THROW(writer->PutRow(1, frame.Row(1)), std::logic_error);
  writer->PutRow(0, frame.Row(0));
  EXPECT_THROW(writer->Finish(), std::logic_error);
}

// ---------------------------------------------------------------------------

TEST(JpegQualityTest, ReachesTheEncoder) {
  // Textured, so that every step of quality costs bytes.
  const TFrame frame = Textured(64, 64);
  TempDir dir;
  std::vector<std::size_t> sizes;
  // From best to worst, since the loop below expects each file to be smaller than the one before
  // it.
  for (int quality : {100, 95, 50, 1}) {
    const std::string path = dir.File("q" + std::to_string(quality) + ".jpg");
    {
      TOutputFile file(path);
      TWriteOptions options;
      options.Quality = quality;
      FeedFrame(*formats::MakeFrameWriter(TOutputType::Jpeg, file.Fd(), 64, 64, options), frame);
    }
    sizes.push_back(ReadFile(path).size());
  }
  // Equal sizes fail as well, so a quality that is ignored, or two levels treated alike, would
  // show.
  for (std::size_t i = 1; i < sizes.size(); ++i) EXPECT_LT(sizes[i], sizes[i - 1]) << i;
}

TEST(TiffFieldsTest, DeflateWithThePredictorInStripsOfAFewRows) {
  // These fields need a tool of their own: a TIFF with another compression or without the
  // predictor would decode to the same pixels and pass the Pillow test.
  if (!HaveTiffinfo()) GTEST_SKIP() << "libtiff-tools is not installed";
  const TFrame frame = MakeFrame(67, 33, 0, false);
  TempDir dir;
  const std::string path = dir.File("frame.tif");
  {
    TOutputFile file(path);
    // Written with the default options. The "min-is-black" expected below is TIFF's tag for a grey
    // picture with 0 as black.
    FeedFrame(*formats::MakeFrameWriter(TOutputType::Tiff, file.Fd(), 67, 33, {}), frame);
  }
  const std::string info = Output("tiffinfo '" + path + "' 2>&1");
  EXPECT_NE(info.find("Compression Scheme: AdobeDeflate"), std::string::npos) << info;
  EXPECT_NE(info.find("Predictor: horizontal differencing"), std::string::npos) << info;
  EXPECT_NE(info.find("Photometric Interpretation: min-is-black"), std::string::npos) << info;
  EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
}

// ---------------------------------------------------------------------------

std::string WritePairFile(const TempDir& dir, const std::string& name, TOutputType type) {
  // A colour pair for the structure tests. The writer is destroyed at the end of the `FeedPair`
  // statement and the file is closed on return, so callers may read the path at once.
  const TFrame left = MakeFrame(67, 33, 0, true);
  const TFrame right = MakeFrame(67, 33, 1, true);
  const std::string path = dir.File(name);
  TOutputFile file(path);
  TWriteOptions options;
  options.Colour = true;
  FeedPair(*formats::MakePairWriter(type, kSideBySide, file.Fd(), 67, 33, options), left, right);
  return path;
}

TEST(JpsStructureTest, ExiftoolReadsTheStereoDescriptor) {
  if (!HaveExiftool()) GTEST_SKIP() << "exiftool is not installed";
  TempDir dir;
  const std::string path = WritePairFile(dir, "pair.jps", TOutputType::Jps);
  // Doubling -s makes exiftool print the short tag name, a colon and the value, which is the form
  // searched for below.
  const std::string tags = Output("exiftool -s -s -JPSType -JPSLayout -JPSFlags '" + path + "'");
  EXPECT_NE(tags.find("JPSType: Stereo"), std::string::npos) << tags;
  EXPECT_NE(tags.find("JPSLayout: Side By Side"), std::string::npos) << tags;
  // No "left field first": the right eye's frame leads, as the format has it.
  EXPECT_EQ(tags.find("Left field first"), std::string::npos) << tags;
}

TEST(MpoStructureTest, ExiftoolFindsBothDisparityPicturesWhereTheIndexSays) {
  if (!HaveExiftool()) GTEST_SKIP() << "exiftool is not installed";
  TempDir dir;
  const std::string path = WritePairFile(dir, "pair.mpo", TOutputType::Mpo);
  // The third -s leaves only the values, in the order the tags are asked for, and -a keeps
  // repeated tags. Without -a the second picture's entries would be dropped and the comparison
  // with the full text would fail.
  const std::string tags = Output(
      "exiftool -a -s -s -s -MPFVersion -NumberOfImages -MPImageType -MPImageFlags '" + path + "'");
  // MPFVersion of the index and of the first picture's attributes, then both entries.
  EXPECT_EQ(tags,
            "0100\n0100\n2\nMulti-frame Disparity\nMulti-frame Disparity\n"
            "Representative image\n(none)\n");

  // The second picture as exiftool cuts it out by the index: a whole JPEG
  // that ends where the file does.
  const TBytes file = ReadFile(path);
  const std::string cut = dir.File("second.jpg");
  // The shell sends the binary data to a file, so `Output` returns nothing of use here. Whether
  // the cut worked shows in the size check below.
  Output("exiftool -b -MPImage2 '" + path + "' > '" + cut + "'");
  const TBytes second = ReadFile(cut);
  // Has to come before the accesses by index: an empty result, as when exiftool finds no second
  // picture, ends the test here.
  ASSERT_GT(second.size(), 4u);
  // A JPEG begins with the marker FF D8 and ends with FF D9. Both ends together show that the
  // index gives the right offset and the right length.
  EXPECT_EQ(second[0], 0xFF);
  EXPECT_EQ(second[1], 0xD8);
  // Compares the cut with the tail of the whole file. A length that is too short or an offset that
  // is too early would leave bytes behind the cut, and the tails would differ.
  EXPECT_TRUE(std::equal(second.begin(), second.end(),
                         file.end() - static_cast<std::ptrdiff_t>(second.size())));
  EXPECT_EQ(second[second.size() - 2], 0xFF);
  EXPECT_EQ(second.back(), 0xD9);
}

// ---------------------------------------------------------------------------

struct TFailureCase {
  const char* Name;
  TOutputType Type;
  TShape Shape;
  bool ShortWrite;  // the file takes 64 bytes; otherwise none (/dev/full)
  // The small default suits cases where the error may come as late as `Finish`; the cases named
  // during_rows override it.
  int Width = 67;
  int Height = 33;
};

class WriteFailureTest : public testing::TestWithParam<TFailureCase> {};

// The factory call, the rows and `Finish` all sit inside the caller's try block, because it
// depends on the type and the size where buffered bytes first reach the file. The same frame
// serves as both halves, as the content is not looked at.
void WriteOnce(const TFailureCase& c, int fd) {
  const TFrame frame = Textured(c.Width, c.Height);
  if (c.Shape == TShape::Frame) {
    FeedFrame(*formats::MakeFrameWriter(c.Type, fd, c.Width, c.Height, {}), frame);
  } else {
    FeedPair(*formats::MakePairWriter(c.Type, kSideBySide, fd, c.Width, c.Height, {}), frame,
             frame);
  }
}

TEST_P(WriteFailureTest, IsTheStreamWriteError) {
  const TFailureCase& c = GetParam();
  TempDir dir;
  // Opening this device works, but any write to it fails for lack of space, so not one byte is
  // stored.
  std::string target = "/dev/full";
  rlimit saved{};
  if (c.ShortWrite) {
    // Past the file size limit a write stores what fits and the next fails.
    target = dir.File("short");
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Going past the limit raises this signal, whose default action ends the process. Ignored, it
    // lets the write return an error that the writer can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, since an unprivileged process could
    // not raise it again to restore the old value.
    const rlimit small{64, saved.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  // Opened only after the limit is set, and directly, since the same call has to serve for the
  // device and for the ordinary file.
  const int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  try {
    WriteOnce(c, fd);
    // Reached only if the whole picture was written without complaint, which would mean that a
    // failed write was swallowed.
    ADD_FAILURE() << "no exception";
  } catch (const graphics::EWriteError& e) {
    // The failure must come out as one type with one text, whichever encoder library met it and
    // whichever thread was at work.
    EXPECT_STREQ(e.what(), "Stream-Write-Fehler");
  }
  ::close(fd);
  // The limit holds for the whole process, so it has to be lifted before later tests write their
  // files.
  if (c.ShortWrite) ::setrlimit(RLIMIT_FSIZE, &saved);
}

// Cases with false meet a write that fails at once, those with true a write that stores 64 bytes
// and then fails. The second kind covers a partial write, which must not pass for a complete one.
INSTANTIATE_TEST_SUITE_P(
    Seams, WriteFailureTest,
    testing::Values(
        TFailureCase{"full_png", TOutputType::Png, TShape::Frame, false},
        TFailureCase{"full_jpeg", TOutputType::Jpeg, TShape::Frame, false},
        TFailureCase{"full_tiff", TOutputType::Tiff, TShape::Frame, false},
        TFailureCase{"full_bmp_pair", TOutputType::Bmp, TShape::Pair, false},
        TFailureCase{"full_jps", TOutputType::Jps, TShape::Pair, false},
        TFailureCase{"full_mpo", TOutputType::Mpo, TShape::Pair, false},
        TFailureCase{"full_webp", TOutputType::WebP, TShape::Frame, false},
        TFailureCase{"short_webp_pair", TOutputType::WebP, TShape::Pair, true},
        TFailureCase{"short_png", TOutputType::Png, TShape::Frame, true},
        TFailureCase{"short_tiff_pair", TOutputType::Tiff, TShape::Pair, true},
        TFailureCase{"short_mpo", TOutputType::Mpo, TShape::Pair, true},
        // Files that fill the output buffers while rows still come, so the
        // failure meets pieces or rows still with the helpers.
        TFailureCase{"full_png_during_rows", TOutputType::Png, TShape::Frame, false, 1000, 1000},
        TFailureCase{"full_jpeg_during_rows", TOutputType::Jpeg, TShape::Frame, false, 1000, 1000},
        TFailureCase{"short_mpo_during_rows", TOutputType::Mpo, TShape::Pair, true, 1000, 1000}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------

struct TRefusalCase {
  const char* Name;
  TOutputType Type;
  TShape Shape;
  int Width;
  int Height;
};

class TooLargeTest : public testing::TestWithParam<TRefusalCase> {};

// Only the factory is called, with no row and no `Finish`, so the size has to be checked while the
// writer is being made.
TEST_P(TooLargeTest, JpegRefusesBeforeAnyRow) {
  const TRefusalCase& c = GetParam();
  TempDir dir;
  TOutputFile file(dir.File("out"));
  try {
    if (c.Shape == TShape::Frame) {
      formats::MakeFrameWriter(c.Type, file.Fd(), c.Width, c.Height, {});
    } else {
      formats::MakePairWriter(c.Type, kSideBySide, file.Fd(), c.Width, c.Height, {});
    }
    ADD_FAILURE() << "no exception";
  } catch (const formats::EUnwritablePicture& e) {
    EXPECT_STREQ(e.what(), formats::messages::kJpegTooLarge.German);
  }
}

// libjpeg takes at most 65500 pixels a side. Side by side the doubled width counts: 2 * 32751 =
// 65502 is too wide, though each frame alone would fit. An MPO stores its frames separately, so it
// is tested by its height.
INSTANTIATE_TEST_SUITE_P(
    Sizes, TooLargeTest,
    testing::Values(TRefusalCase{"jpeg_wide", TOutputType::Jpeg, TShape::Frame, 65501, 1},
                    TRefusalCase{"jpeg_tall", TOutputType::Jpeg, TShape::Frame, 1, 65501},
                    TRefusalCase{"pair_jpeg_doubled", TOutputType::Jpeg, TShape::Pair, 32751, 1},
                    TRefusalCase{"jps_doubled", TOutputType::Jps, TShape::Pair, 32751, 1},
                    TRefusalCase{"mpo_tall", TOutputType::Mpo, TShape::Pair, 1, 65501}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(EmptyPictureTest, IsRefusedWithItsMessageByEveryTypeButBmp) {
  TempDir dir;
  TOutputFile file(dir.File("out"));
  // Single frames are tried with a width of 0, the pairs below with a height of 0, so both sides
  // are covered.
  for (TOutputType type : {TOutputType::Png, TOutputType::Jpeg, TOutputType::Tiff}) {
    try {
      formats::MakeFrameWriter(type, file.Fd(), 0, 5, {});
      ADD_FAILURE() << "no exception";
    } catch (const formats::EUnwritablePicture& e) {
      EXPECT_STREQ(e.what(), formats::messages::kEmptyPicture.German);
    }
  }
  for (TOutputType type : {TOutputType::Png, TOutputType::Jps, TOutputType::Mpo}) {
    try {
      formats::MakePairWriter(type, kSideBySide, file.Fd(), 5, 0, {});
      ADD_FAILURE() << "no exception";
    } catch (const formats::EUnwritablePicture& e) {
      EXPECT_STREQ(e.what(), formats::messages::kEmptyPicture.German);
    }
  }
  // A BMP pair of nothing writes nothing, as the window's save of an empty frame.
  const auto pair = formats::MakePairWriter(TOutputType::Bmp, kSideBySide, file.Fd(), 5, 0, {});
  // With no rows to come, `Finish` is allowed straight away, unlike the early one in
  // `FrameWriterTest`.
  pair->Left().Finish();
  pair->Right().Finish();
  // The refused writers above were given this same descriptor, so the empty file also shows that
  // they wrote nothing before throwing.
  EXPECT_EQ(ReadFile(dir.File("out")).size(), 0u);
}

TEST(WriterArgumentsTest, RefusesSizesAndQualitiesOutsideTheirRange) {
  TempDir dir;
  TOutputFile file(dir.File("out"));
  // The two values just outside the range; `JpegQualityTest` shows that 1 and 100 are accepted.
  TWriteOptions quality0;
  quality0.Quality = 0;
  TWriteOptions quality101;
  quality101.Quality = 101;
  EXPECT_THROW(formats::MakeFrameWriter(TOutputType::Png, file.Fd(), -1, 5, {}),
               std::invalid_argument);
  // Both sides are modest, but they multiply to 2^29 pixels, and at 4 bytes each that is 2^31
  // bytes, one more than a 32-bit signed integer holds.
  EXPECT_THROW(formats::MakeFrameWriter(TOutputType::Png, file.Fd(), 1 << 15, 1 << 14, {}),
               std::invalid_argument);
  EXPECT_THROW(formats::MakeFrameWriter(TOutputType::Jpeg, file.Fd(), 5, 5, quality0),
               std::invalid_argument);
  EXPECT_THROW(formats::MakePairWriter(TOutputType::Mpo, kSideBySide, file.Fd(), 5, 5, quality101),
               std::invalid_argument);
  // JPS needs two frames, so the function for single frames must refuse it rather than write half
  // a pair.
  EXPECT_THROW(formats::MakeFrameWriter(TOutputType::Jps, file.Fd(), 5, 5, {}),
               std::invalid_argument);
}

}  // namespace

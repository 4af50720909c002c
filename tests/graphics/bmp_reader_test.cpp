/*
 * Feeds BMP files built in memory to ReadBitmapFile and checks the frame that comes back or the
 * exception it raises. A test describes its file as a BmpLayout, BuildBmp turns that into bytes,
 * LoadBytes reads them, and PixelsOf flattens the frame, so expected pixels are written top row
 * first whatever order the file uses. Failures go through FailureOf, which folds exception type
 * and message into one string. The parameterised suites draw on constant tables, and the constants
 * a table uses must be defined above it, since they are initialised in order of definition.
 */
#include "graphics/bmp_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "graphics/exceptions.h"
#include "support/bmp_builder.h"

namespace {

using graphics::TBitmap;
using testing_support::BmpLayout;
using testing_support::BuildBmp;
using testing_support::IndexRows;
using testing_support::PixelRows;
using Bytes = std::vector<std::uint8_t>;
using Pixels = std::vector<std::uint32_t>;  // 0xXXRRGGBB, XX the fourth byte

// Lets the reader's exceptions through, which FailureOf relies on. The stream ends with this
// function, so the returned frame has to stand on its own.
TBitmap LoadBytes(const Bytes& bytes) {
  graphics::TMemoryStream stream(bytes);
  TBitmap bitmap;
  graphics::ReadBitmapFile(stream, bitmap);
  return bitmap;
}

// Shorthand for tests that need no access to the raw bytes; those that cut or patch a file call
// BuildBmp themselves and pass the result to LoadBytes.
TBitmap Load(const BmpLayout& layout) { return LoadBytes(BuildBmp(layout)); }

// Every pixel, top row first, through ScanLine.
Pixels PixelsOf(const TBitmap& bitmap) {
  Pixels out;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      // Four bytes per pixel whatever PixelFormat reports: the layout cases expect formats from
      // pf1bit to pf32bit and read the rows in this same way.
      const std::uint8_t* p = row + 4 * x;
      // The bytes are widened before the shift because a plain byte is promoted to int, and a
      // fourth byte of 0x80 or more shifted by 24 would reach the sign bit. Bytes 0A 14 C8 07 give
      // 0x07C8140A.
      out.push_back(std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 |
                    std::uint32_t{p[1]} << 8 | p[0]);
    }
  }
  return out;
}

// "EReadError: Stream-Read-Fehler" and the like, or "no failure".
std::string FailureOf(const Bytes& bytes) {
  // The frame is thrown away; what counts is whether loading raises. An exception of another type
  // is not caught here and fails the calling test.
  try {
    LoadBytes(bytes);
  } catch (const graphics::EReadError& e) {
    return std::string("EReadError: ") + e.what();
  } catch (const graphics::EInvalidGraphic& e) {
    return std::string("EInvalidGraphic: ") + e.what();
  }
  return "no failure";
}

// Compared as whole strings, so the exception type, the wording and the encoding of the umlaut all
// count.
const std::string kReadError = "EReadError: Stream-Read-Fehler";
const std::string kInvalid = "EInvalidGraphic: Bitmap ist ungültig";

// Supplies the readable test names. GoogleTest needs them unique within a suite and free of spaces
// and punctuation, which therefore binds the Name field of the case tables.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return info.param.Name;
}

// --- Each layout, both row orders --------------------------------------------

struct LayoutCase {
  const char* Name;
  BmpLayout Layout;  // without height and pixel data
  // Rows is a positive count; WithRows adds the sign that selects the row order.
  int Width, Rows;
  Pixels FileValues;  // top row first: palette indices, or pixel values as stored
  Pixels Expected;    // top row first, as ScanLine shows them
  graphics::TPixelFormat Format;
  bool TopDownToo = true;  // the OS/2 core header has no top-down form
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.Name; }

// Width, height and pixel data stay at BmpLayout's defaults, which tests such as OnePixel rely on
// for a picture of a single pixel. The defaults here describe an uncompressed file with a 40-byte
// header and no colour table or masks.
BmpLayout MakeLayout(std::uint16_t bits, std::vector<std::uint32_t> palette = {},
                     std::uint32_t clrUsed = 0, std::uint32_t compression = 0,
                     std::vector<std::uint32_t> masks = {}, std::uint32_t headerSize = 40) {
  BmpLayout layout;
  layout.BitCount = bits;
  layout.Palette = std::move(palette);
  layout.ClrUsed = clrUsed;
  layout.Compression = compression;
  layout.Masks = std::move(masks);
  layout.HeaderSize = headerSize;
  return layout;
}

// Builds the same picture in either row order. A negative height marks a top-down file, and the
// row helpers get that signed height, so FileValues and Expected can stay top row first in both.
BmpLayout WithRows(const LayoutCase& c, bool topDown) {
  BmpLayout layout = c.Layout;
  layout.Width = c.Width;
  layout.Height = topDown ? -c.Rows : c.Rows;
  const int bits = layout.BitCount;
  // Up to 8 bits the values are palette indices and fit a byte, so narrowing them loses nothing;
  // above that they are whole pixel values.
  if (bits <= 8) {
    layout.PixelData =
        IndexRows(bits, c.Width, layout.Height, Bytes(c.FileValues.begin(), c.FileValues.end()));
  } else {
    layout.PixelData = PixelRows(bits, c.Width, layout.Height, c.FileValues);
  }
  return layout;
}

constexpr std::uint32_t kBlack = 0;
// Red, green and blue masks of 5, 6 and 5 bits, in the order the file stores them.
const std::vector<std::uint32_t> k565 = {0xF800, 0x07E0, 0x001F};

// clang-format off
const LayoutCase kLayoutCases[] = {
    {"Indexed1", MakeLayout(1, {0x102030, 0xA0B0C0}), 3, 2, {1, 0, 1, 0, 1, 1},
     {0xA0B0C0, 0x102030, 0xA0B0C0, 0x102030, 0xA0B0C0, 0xA0B0C0}, graphics::pf1bit},
    {"Indexed4", MakeLayout(4, {0x010203, 0x405060, 0x708090}, 3), 3, 2, {2, 0, 1, 1, 2, 0},
     {0x708090, 0x010203, 0x405060, 0x405060, 0x708090, 0x010203}, graphics::pf4bit},
    {"Indexed8", MakeLayout(8, {0x000000, 0xFF8000}, 2), 2, 2, {1, 0, 0, 1},
     {0xFF8000, kBlack, kBlack, 0xFF8000}, graphics::pf8bit},
    {"IndexPastTheTableIsBlack", MakeLayout(8, {0x112233}, 1), 2, 2, {0, 7, 255, 0},
     {0x112233, kBlack, kBlack, 0x112233}, graphics::pf8bit},
    {"Rgb16Is555WithoutMasks", MakeLayout(16), 3, 2, {0x7FFF, 0x7C00, 0x03E0, 0x001F, 0x0421, 0x8000},
     {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x080808, kBlack}, graphics::pf16bit},
    {"Rgb16MasksAfterTheHeader", MakeLayout(16, {}, 0, 3, k565), 2, 2,
     {0xF800, 0x07E0, 0x001F, 0x0821}, {0xFF0000, 0x00FF00, 0x0000FF, 0x080408}, graphics::pf16bit},
    {"Rgb16MasksInA108ByteHeader", MakeLayout(16, {}, 0, 3, k565, 108), 2, 1, {0x0821, 0xFFFF},
     {0x080408, 0xFFFFFF}, graphics::pf16bit},
    {"Rgb16NarrowMasksRepeatTheirBits", MakeLayout(16, {}, 0, 3, {0x0F00, 0x00F0, 0x000F}), 1, 1,
     {0xFA5F}, {0xAA55FF}, graphics::pf16bit},
    {"Rgb24", MakeLayout(24), 3, 2, {0xC8140A, 0x010203, 0xFFFFFF, 0x000000, 0x808080, 0x0000FF},
     {0xC8140A, 0x010203, 0xFFFFFF, 0x000000, 0x808080, 0x0000FF}, graphics::pf24bit},
    {"Rgb32KeepsTheFourthByte", MakeLayout(32), 2, 2,
     {0x07C8140A, 0xFF000000, 0x00123456, 0x80FFFFFF},
     {0x07C8140A, 0xFF000000, 0x00123456, 0x80FFFFFF}, graphics::pf32bit},
    // Masks in odd places, with bits outside every mask set.
    {"Rgb32Bitfields", MakeLayout(32, {}, 0, 3, {0xFF000000, 0x00000FF0, 0x00FF0000}), 2, 1,
     {0x1256F34F, 0xFF01000F}, {0x00123456, 0x00FF0001}, graphics::pf32bit},
    {"Rgb32WideMasksKeepTheirTopBits",
     MakeLayout(32, {}, 0, 3, {0x3FF00000, 0x000FFC00, 0x000003FF}, 124), 1, 1,
     {0x3FF80001}, {0x00FF8000}, graphics::pf32bit},
    {"Rgb32MasksInA52ByteHeader", MakeLayout(32, {}, 0, 3, {0xFF0000, 0xFF00, 0xFF}, 52), 1, 1,
     {0xAB123456}, {0x00123456}, graphics::pf32bit},
    {"Os2CoreHeader", MakeLayout(1, {0x102030, 0x405060}, 0, 0, {}, 12), 3, 2, {1, 0, 0, 0, 1, 1},
     {0x405060, 0x102030, 0x102030, 0x102030, 0x405060, 0x405060}, graphics::pf1bit, false},
    {"Os2CoreHeader24", MakeLayout(24, {}, 0, 0, {}, 12), 1, 2, {0x010203, 0x040506},
     {0x010203, 0x040506}, graphics::pf24bit, false},
    {"Os2HeaderCutTo16Bytes", MakeLayout(1, {0x102030, 0x405060}, 0, 0, {}, 16), 2, 1, {1, 0},
     {0x405060, 0x102030}, graphics::pf1bit},
    {"V5Header", MakeLayout(8, {0x102030, 0x405060}, 2, 0, {}, 124), 2, 1, {1, 0},
     {0x405060, 0x102030}, graphics::pf8bit},
};
// clang-format on

class BmpLayoutTest : public testing::TestWithParam<LayoutCase> {};

// Narrow channels are widened by repeating their bits: 5-bit 1 becomes 8 and 6-bit 1 becomes 4, so
// 0x0821 under the 565 masks is 0x080408, and 4-bit A becomes AA. Channels wider than 8 bits keep
// their top bits: 10-bit 0x200 becomes 0x80. With masks the fourth byte comes out as 0: 0x1256F34F
// under FF000000, 00000FF0 and 00FF0000 yields 0x00123456, while a plain 32-bit file keeps its
// own.
TEST_P(BmpLayoutTest, DecodesUprightInEitherRowOrder) {
  const LayoutCase& c = GetParam();
  for (bool topDown : {false, true}) {
    if (topDown && !c.TopDownToo) continue;
    SCOPED_TRACE(topDown ? "top row first" : "bottom row first");
    const TBitmap bitmap = Load(WithRows(c, topDown));
    // A wrong size stops the test here, before a pixel comparison that could only repeat the same
    // error at length.
    ASSERT_EQ(bitmap.Width(), c.Width);
    ASSERT_EQ(bitmap.Height(), c.Rows);
    EXPECT_EQ(bitmap.PixelFormat(), c.Format);
    EXPECT_EQ(PixelsOf(bitmap), c.Expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, BmpLayoutTest, testing::ValuesIn(kLayoutCases),
                         CaseName<LayoutCase>);

// --- What the frame keeps from the file ---------------------------------------

TEST(BmpHeaderValuesTest, ResolutionImportantColoursAndColourTableAreKept) {
  BmpLayout layout = MakeLayout(8, {0x010203, 0x040506, 0x070809}, 3);
  layout.XPelsPerMeter = 2835;
  // A negative value shows that the field is read as signed.
  layout.YPelsPerMeter = -7;
  layout.ClrImportant = 2;
  layout.PixelData = IndexRows(8, 1, 1, {2});
  const TBitmap bitmap = Load(layout);
  const auto& values = bitmap.HeaderValues();
  EXPECT_EQ(values.XPelsPerMeter, 2835);
  EXPECT_EQ(values.YPelsPerMeter, -7);
  EXPECT_EQ(values.ClrImportant, 2u);
  // Entries keep the file's byte order of blue, green, red and a fourth byte, so 0x010203 becomes
  // {3, 2, 1, 0}.
  const std::vector<graphics::TColourEntry> table = {{3, 2, 1, 0}, {6, 5, 4, 0}, {9, 8, 7, 0}};
  EXPECT_EQ(values.ColourTable, table);
}

// With clrUsed 0 the table has two to the power of the bit count entries up to 8 bits, and none at
// 24 bits. A nonzero clrUsed gives the count directly, even at 24 bits, where the pixels don't use
// the table.
TEST(BmpHeaderValuesTest, ColourTableSizeFollowsTheBitCountOrClrUsed) {
  struct Row {
    const char* Name;
    BmpLayout Layout;
    std::size_t Entries;
  } rows[] = {
      {"1 bit, clrUsed 0", MakeLayout(1, {1, 2}), 2},
      {"4 bits, clrUsed 0", MakeLayout(4, std::vector<std::uint32_t>(16, 5)), 16},
      {"8 bits, clrUsed 5", MakeLayout(8, std::vector<std::uint32_t>(5, 5), 5), 5},
      {"24 bits with a table", MakeLayout(24, {7, 8}, 2), 2},
      {"24 bits without", MakeLayout(24), 0},
      {"OS/2 24 bits", MakeLayout(24, {}, 0, 0, {}, 12), 0},
  };
  for (auto& row : rows) {
    // Four zero bytes are one padded row for a single pixel at 1, 4, 8 or 24 bits, so the same
    // data serves every row of the table.
    row.Layout.PixelData.assign(4, 0);
    EXPECT_EQ(Load(row.Layout).HeaderValues().ColourTable.size(), row.Entries) << row.Name;
  }
}

// Converted frames are stored bottom row first; plain 32-bit ones as the file has them.
TEST(BmpHeaderValuesTest, StoredRowOrder) {
  struct Row {
    const char* Name;
    int Bits;
    int Height;
    bool TopDown;
    std::uint32_t FirstStored;  // the first pixel of the storage
  } rows[] = {
      {"24 bits, top-down file", 24, -2, false, 0x000002},
      {"24 bits, bottom-up file", 24, 2, false, 0x000002},
      {"32 bits, top-down file", 32, -2, true, 0x01000001},
      {"32 bits, bottom-up file", 32, 2, false, 0x01000002},
  };
  for (const Row& row : rows) {
    BmpLayout layout = MakeLayout(static_cast<std::uint16_t>(row.Bits));
    layout.Height = row.Height;
    // The top pixel ends in 1 and the bottom one in 2, so the first stored pixel tells which row
    // the storage begins with.
    layout.PixelData = PixelRows(row.Bits, 1, row.Height, {0x01000001, 0x01000002});
    const TBitmap bitmap = Load(layout);
    EXPECT_EQ(bitmap.HeaderValues().TopDown, row.TopDown) << row.Name;
    // Reads the storage directly, because ScanLine resolves the row order and would hide it.
    const std::uint8_t* first = bitmap.StorageBytes();
    // Fourth and blue bytes suffice, as red and green are 0 in both pixels. The 24-bit cases
    // expect a fourth byte of 0, the 32-bit ones the 1 from the file.
    EXPECT_EQ(std::uint32_t{first[3]} << 24 | first[0], row.FirstStored) << row.Name;
  }
}

// --- Run-length data ----------------------------------------------------------

constexpr std::uint32_t C0 = 0x112233, C1 = 0xAA0000, C2 = 0x00BB00, C3 = 0x0000CC, K = kBlack;

struct RleCase {
  const char* Name;
  std::uint16_t Bits;  // 8: RLE8, 4: RLE4
  // Height is negative for a top-down file, as in the file's own header.
  int Width, Height;
  Bytes Data;
  Pixels Expected;  // top row first
};

void PrintTo(const RleCase& c, std::ostream* os) { *os << c.Name; }

// clang-format off
const RleCase kRleCases[] = {
    {"Rle8RunsEndOfLineEndOfBitmap", 8, 4, 2, {3, 1, 0, 0, 2, 2, 0, 1},
     {C2, C2, K, K, C1, C1, C1, K}},
    {"Rle8Delta", 8, 4, 2, {1, 0, 0, 2, 2, 1, 1, 3, 0, 1},
     {K, K, K, C3, C0, K, K, K}},
    {"Rle8AbsoluteRunsOddPaddedEvenNot", 8, 4, 2,
     {0, 3, 1, 2, 3, 0, 1, 0, 0, 0, 0, 4, 3, 2, 1, 0, 0, 1},
     {C3, C2, C1, C0, C1, C2, C3, C0}},
    {"Rle8RunPastTheRightEdgeIsClipped", 8, 4, 2, {6, 1, 1, 2, 0, 0, 2, 2, 0, 1},
     {C2, C2, K, K, C1, C1, C1, C1}},
    {"Rle8AbsoluteRunPastTheRightEdge", 8, 4, 2, {0, 5, 1, 2, 3, 1, 2, 0, 0, 0, 1, 3, 0, 1},
     {C3, K, K, K, C1, C2, C3, C1}},
    {"Rle8DeltaPastTheRightEdge", 8, 4, 2, {0, 2, 200, 0, 1, 2, 0, 0, 1, 3, 0, 1},
     {C3, K, K, K, K, K, K, K}},
    {"Rle8DeltaPastTheLastRowEnds", 8, 4, 2, {1, 1, 0, 2, 0, 5, 1, 2, 0, 0, 1, 2, 0, 1},
     {K, K, K, K, C1, K, K, K}},
    {"Rle8DataEndingInsideARun", 8, 4, 2, {2, 1, 0, 3, 2},
     {K, K, K, K, C1, C1, C2, K}},
    {"Rle8TopDown", 8, 4, -2, {3, 1, 0, 0, 2, 2, 0, 1},
     {C1, C1, C1, K, C2, C2, K, K}},
    {"Rle4RunsAlternateNibbles", 4, 5, 2, {5, 0x12, 0, 0, 3, 0x30, 0, 1},
     {C3, C0, C3, K, K, C1, C2, C1, C2, C1}},
    {"Rle4AbsoluteRunsOddNibbles", 4, 5, 2,
     {0, 3, 0x12, 0x30, 0, 0, 0, 5, 0x32, 0x10, 0x20, 0, 0, 1},
     {C3, C2, C1, C0, C2, C1, C2, C3, K, K}},
    {"Rle4DeltaThenRunPastTheEdge", 4, 5, 2, {0, 2, 3, 1, 4, 0x11, 0, 1},
     {K, K, K, C1, C1, K, K, K, K, K}},
    {"Rle4AbsoluteRunPastTheEdge", 4, 5, 2, {0, 7, 0x12, 0x31, 0x23, 0x10, 0, 1},
     {K, K, K, K, K, C1, C2, C3, C1, C2}},
};
// clang-format on

class BmpRleTest : public testing::TestWithParam<RleCase> {};

// In RLE8 the data 3 1, 0 0, 2 2, 0 1 means three pixels of index 1 on the bottom row, end of
// line, two of index 2 on the row above, end of bitmap. Pixels never written are black, not
// palette entry 0, which is why C0 is a visible colour. A delta counts from the current position:
// after one pixel, 0 2 2 1 moves to column 3 of the next row. Runs past the right edge are clipped
// and do not wrap.
TEST_P(BmpRleTest, DecodesAsTheWindowsFormatDefines) {
  const RleCase& c = GetParam();
  // Compression 1 is RLE8 and 2 is RLE4. In RLE4 a run alternates the two nibbles, so 5 0x12 gives
  // indices 1 2 1 2 1, and absolute runs are padded to an even number of bytes: three nibbles fill
  // two bytes, five need three and a padding byte.
  BmpLayout layout = MakeLayout(c.Bits, {C0, C1, C2, C3}, 4, c.Bits == 8 ? 1 : 2);
  layout.Width = c.Width;
  layout.Height = c.Height;
  layout.PixelData = c.Data;
  layout.SizeImage = static_cast<std::uint32_t>(c.Data.size());
  const TBitmap bitmap = Load(layout);
  EXPECT_EQ(bitmap.PixelFormat(), c.Bits == 8 ? graphics::pf8bit : graphics::pf4bit);
  EXPECT_EQ(PixelsOf(bitmap), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Rle, BmpRleTest, testing::ValuesIn(kRleCases), CaseName<RleCase>);

// --- Files that end early: what is missing is black ----------------------------

struct ShortCase {
  const char* Name;
  BmpLayout Layout;
  // Counted from the start of the pixel data, in file order, so a bottom-up file loses its top row
  // first.
  std::size_t PixelBytesKept;
  Pixels Expected;
};

void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.Name; }

// Splits values into two equal rows, top row first; height is 2 or -2 and selects the row order.
// At 8 bits the palette has the single entry C0, which makes index 0 distinguishable from black.
BmpLayout TwoRows(std::uint16_t bits, int height, const Pixels& values,
                  std::uint32_t sizeImage = 0) {
  BmpLayout layout =
      MakeLayout(bits, bits == 8 ? std::vector<std::uint32_t>{C0} : std::vector<std::uint32_t>{});
  layout.ClrUsed = bits == 8 ? 1 : 0;
  layout.Width = static_cast<int>(values.size() / 2);
  layout.Height = height;
  layout.SizeImage = sizeImage;
  layout.PixelData = bits == 8
                         ? IndexRows(8, layout.Width, height, Bytes(values.begin(), values.end()))
                         : PixelRows(bits, layout.Width, height, values);
  return layout;
}

// The differing fourth bytes show that the 32-bit case keeps them and the 24-bit cases drop them.
const Pixels kFour = {0x01AAAAAA, 0x02BBBBBB, 0x03CCCCCC, 0x04DDDDDD};

// Rows are padded to four bytes: two 24-bit pixels take 6 bytes stored as 8, two 8-bit ones take 2
// stored as 4. Keeping 5 bytes of the 8-bit file leaves the bottom row and one top pixel, while 7
// bytes leave both rows complete and cut only the padding.
const ShortCase kShortCases[] = {
    // The bottom row comes first in the file; the top row is cut after 1 1/3 pixels.
    {"Rgb24EndsInsideAPixel", TwoRows(24, 2, kFour), 8 + 4, {0xAAAAAA, K, 0xCCCCCC, 0xDDDDDD}},
    {"Rgb24TopDownLosesTheBottomRow", TwoRows(24, -2, kFour), 8, {0xAAAAAA, 0xBBBBBB, K, K}},
    {"Rgb32KeepsWhatThereIs", TwoRows(32, 2, kFour), 12, {0x01AAAAAA, K, 0x03CCCCCC, 0x04DDDDDD}},
    // Index 0 is not black: a missing index must not read as 0.
    {"Indexed8MissingIsBlackNotIndexZero", TwoRows(8, 2, {0, 0, 0, 0}), 5, {C0, K, C0, C0}},
    {"EndsInTheRowPadding", TwoRows(8, 2, {0, 0, 0, 0}), 7, {C0, C0, C0, C0}},
    {"NoPixelDataAtAll", TwoRows(24, 2, kFour), 0, {K, K, K, K}},
    // biSizeImage often leaves out padding: the rows the file holds count.
    {"SizeImageSmallerThanTheData",
     TwoRows(24, 2, kFour, 8),
     16,
     {0xAAAAAA, 0xBBBBBB, 0xCCCCCC, 0xDDDDDD}},
};

class BmpShortFileTest : public testing::TestWithParam<ShortCase> {};

TEST_P(BmpShortFileTest, MissingPixelsAreBlack) {
  const ShortCase& c = GetParam();
  Bytes file = BuildBmp(c.Layout);
  // Relies on the pixel data being the last thing in the built file. Cutting after the build
  // leaves the headers describing the full picture.
  file.resize(file.size() - c.Layout.PixelData.size() + c.PixelBytesKept);
  EXPECT_EQ(PixelsOf(LoadBytes(file)), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(ShortFiles, BmpShortFileTest, testing::ValuesIn(kShortCases),
                         CaseName<ShortCase>);

// Several chunks of rows, the last one cut inside a row.
TEST(BmpShortFileTest, LargeFileCutInsideARow) {
  const int width = 301, rows = 700, keptRows = 650;
  Pixels values;
  // Unsigned multiplication wraps without overflow trouble and scatters the values, so a row or
  // pixel out of place shows up. The mask clears the fourth byte, which a 24-bit file cannot hold.
  for (int i = 0; i < width * rows; ++i)
    values.push_back(static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF);
  BmpLayout layout = MakeLayout(24);
  layout.Width = width;
  // Top-down, so the file order equals the order of values and the surviving part is a plain
  // prefix.
  layout.Height = -rows;
  layout.PixelData = PixelRows(24, width, -rows, values);
  const std::size_t rowBytes = layout.PixelData.size() / rows;
  // A row is 301 * 3 = 903 bytes, padded to 904. The two extra bytes belong to an eleventh pixel,
  // which is incomplete and must come out black.
  layout.PixelData.resize(rowBytes * keptRows + 3 * 10 + 2);  // ten pixels and a bit of row 650

  Pixels expected(values.size(), K);
  std::copy_n(values.begin(), width * keptRows + 10, expected.begin());
  EXPECT_EQ(PixelsOf(Load(layout)), expected);
}

// --- Where the pixel data starts ----------------------------------------------

struct OffsetCase {
  const char* Name;
  BmpLayout Layout;
  Pixels Expected;
};

void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.Name; }

// Gap puts filler between the tables and the pixels, and OffBits overrides the offset written to
// the file. Without an override the offset has to lead past the gap for the expected pixel to be
// found.
BmpLayout OnePixel(std::uint16_t bits, std::size_t gap, std::optional<std::uint32_t> offBits) {
  BmpLayout layout = bits == 8    ? MakeLayout(8, {C0, C1}, 2)
                     : bits == 16 ? MakeLayout(16, {}, 0, 3, k565)
                                  : MakeLayout(24);
  layout.Gap = gap;
  layout.OffBits = offBits;
  // One pixel padded to a row of four bytes: palette index 1, the little-endian value 0xF800 that
  // is pure red under the 565 masks, or blue 1, green 2, red 3, which reads as 0x030201.
  layout.PixelData = bits == 8    ? Bytes{1, 0, 0, 0}
                     : bits == 16 ? Bytes{0x00, 0xF8, 0, 0}
                                  : Bytes{1, 2, 3, 0};
  return layout;
}

// An ignored offset means reading right behind the tables, where these files do have their pixels
// because their gap is 0. The 8-bit file's two palette entries span bytes 54 to 61, so 14 + 40 + 4
// = 58 points at the second one.
const OffsetCase kOffsetCases[] = {
    {"GapBeforeThePixelsIsSkipped", OnePixel(24, 6, std::nullopt), {0x030201}},
    {"GapAfterTheMasksIsSkipped", OnePixel(16, 2, std::nullopt), {0xFF0000}},
    {"OffsetIntoThePaletteIsIgnored", OnePixel(8, 0, 14 + 40 + 4), {C1}},
    {"OffsetZeroIsIgnored", OnePixel(8, 0, 0), {C1}},
    {"OffsetPastTheEndIsIgnored", OnePixel(24, 0, 0xFFFFFFF0), {0x030201}},
};

class BmpPixelOffsetTest : public testing::TestWithParam<OffsetCase> {};

TEST_P(BmpPixelOffsetTest, HonouredOnlyWhenItPointsPastTheTablesAndInsideTheFile) {
  EXPECT_EQ(PixelsOf(Load(GetParam().Layout)), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Offsets, BmpPixelOffsetTest, testing::ValuesIn(kOffsetCases),
                         CaseName<OffsetCase>);

TEST(BmpPixelOffsetTest, CountsFromWhereTheFileStartsInTheStream) {
  Bytes bytes = {'j', 'u', 'n', 'k'};
  const Bytes file = BuildBmp(OnePixel(24, 6, std::nullopt));
  bytes.insert(bytes.end(), file.begin(), file.end());
  graphics::TMemoryStream stream(bytes);
  // Moves to the start of the BMP. Its offset of 14 + 40 + 6 = 60 then means stream position 64;
  // counted from the stream's start it would land four bytes early, inside the gap.
  stream.Skip(4);
  TBitmap bitmap;
  graphics::ReadBitmapFile(stream, bitmap);
  EXPECT_EQ(PixelsOf(bitmap), Pixels{0x030201});
}

// --- Files whose fields say less than they hold --------------------------------

struct UnderstatedCase {
  const char* Name;
  BmpLayout Layout;
  Pixels Expected;
  std::size_t TableEntries;  // the colour table the frame carries on
};

void PrintTo(const UnderstatedCase& c, std::ostream* os) { *os << c.Name; }

// The shift leaves 24 bits, so the values survive a 24-bit file unchanged and compare equal with a
// fourth byte of 0.
Pixels Ramp(int count) {
  Pixels values;
  for (int i = 0; i < count; ++i)
    values.push_back(static_cast<std::uint32_t>(i * 2654435761u) >> 8);
  return values;
}

// A table cut short, with bfOffBits at its end: the pixels start there.
BmpLayout TableCutAtOffBits(std::uint32_t headerSize, int entries, std::uint32_t clrUsed, int width,
                            int height) {
  // A 12-byte header selects 8 bits per pixel and three-byte table entries, other sizes 24 bits
  // and four-byte entries.
  BmpLayout layout = MakeLayout(headerSize == 12 ? 8 : 24, {}, clrUsed, 0, {}, headerSize);
  // Entry i is the grey with i in all three colour bytes, which GreyIndices counts on.
  for (int i = 0; i < entries; ++i) layout.Palette.push_back(0x010101u * static_cast<unsigned>(i));
  layout.Width = width;
  layout.Height = height;
  const std::uint32_t entryBytes = headerSize == 12 ? 3 : 4;
  // For 252 entries behind the 12-byte header this is 14 + 12 + 756 = 782, where a full table of
  // 256 would run to 794. With a 40-byte header and no entries it is 54, although clrUsed claims
  // 16.
  layout.OffBits = 14 + headerSize + entryBytes * static_cast<std::uint32_t>(entries);
  if (layout.BitCount == 8) {
    Bytes indices;
    // The modulo keeps the indices inside the shortened table.
    for (int i = 0; i < width * height; ++i) indices.push_back(static_cast<std::uint8_t>(i % 252));
    layout.PixelData = IndexRows(8, width, height, indices);
  } else {
    layout.PixelData = PixelRows(24, width, height, Ramp(width * height));
  }
  return layout;
}

// The picture TableCutAtOffBits makes at 8 bits, worked out without its palette: index i shows as
// grey i. Both sides must keep the same modulus.
Pixels GreyIndices(int count) {
  Pixels values;
  for (int i = 0; i < count; ++i) values.push_back(0x010101u * static_cast<unsigned>(i % 252));
  return values;
}

// The coded data comes to 16 * 8 + 2 = 130 bytes for a picture of 64 pixels, so a reader that
// limits its input to the unpacked size would lose the upper rows.
BmpLayout Rle8LongerThanItsPicture() {
  BmpLayout layout = MakeLayout(8, {C0, C1, C2, C3}, 4, 1);
  layout.Width = 4;
  layout.Height = 16;
  for (int row = 0; row < 16; ++row) {  // absolute runs: 8 coded bytes for 4 pixels
    const Bytes code = {0, 4, 1, 2, 3, static_cast<std::uint8_t>(row % 4), 0, 0};
    layout.PixelData.insert(layout.PixelData.end(), code.begin(), code.end());
  }
  // End of bitmap.
  layout.PixelData.push_back(0);
  layout.PixelData.push_back(1);
  return layout;
}

// The last column varies with the coded row, so a lost or shifted row is noticed. The top row, y =
// 0, is coded row 15 and ends in palette colour 15 % 4 = 3.
Pixels Rle8LongerThanItsPicturePixels() {
  const Pixels palette = {C0, C1, C2, C3};
  Pixels out;
  for (int y = 0; y < 16; ++y) {
    const int row = 15 - y;  // bottom-up
    for (std::uint32_t colour : {C1, C2, C3, palette[static_cast<std::size_t>(row % 4)]}) {
      out.push_back(colour);
    }
  }
  return out;
}

BmpLayout Rgb24SizeImageWithoutPadding() {
  BmpLayout layout = MakeLayout(24);
  layout.Width = 3;
  layout.Height = 4;
  layout.SizeImage = 36;  // 4 rows of 9 bytes; the file holds 4 of 12
  // Trusting the 36 bytes would cover three stored rows of 12 and leave the top row black, since
  // the file is bottom-up.
  layout.PixelData = PixelRows(24, 3, 4, Ramp(12));
  return layout;
}

const UnderstatedCase kUnderstatedCases[] = {
    {"Os2TableEndsAtOffBits", TableCutAtOffBits(12, 252, 0, 7, 5), GreyIndices(35), 252},
    {"ClrUsedWithoutATable", TableCutAtOffBits(40, 0, 16, 64, 64), Ramp(64 * 64), 0},
    {"Rgb24SizeImageWithoutPadding", Rgb24SizeImageWithoutPadding(), Ramp(12), 0},
    {"Rle8CodedDataLongerThanThePicture", Rle8LongerThanItsPicture(),
     Rle8LongerThanItsPicturePixels(), 4},
};

class BmpUnderstatedTest : public testing::TestWithParam<UnderstatedCase> {};

// The table size is checked along with the pixels, because a wrong entry count would also move the
// place where pixels are looked for.
TEST_P(BmpUnderstatedTest, ShowsWhatTheFileHolds) {
  const UnderstatedCase& c = GetParam();
  const TBitmap bitmap = Load(c.Layout);
  EXPECT_EQ(PixelsOf(bitmap), c.Expected);
  EXPECT_EQ(bitmap.HeaderValues().ColourTable.size(), c.TableEntries);
}

INSTANTIATE_TEST_SUITE_P(Understated, BmpUnderstatedTest, testing::ValuesIn(kUnderstatedCases),
                         CaseName<UnderstatedCase>);

// --- Empty pictures -------------------------------------------------------------

TEST(BmpEmptyTest, NoBytesOrNoPixelsGiveAnEmptyBitmap) {
  BmpLayout noWidth = MakeLayout(24);
  noWidth.Width = 0;
  BmpLayout noHeight = MakeLayout(24);
  noHeight.Height = 0;
  // A stream without bytes counts as an empty picture, whereas a single byte is already a read
  // error in the failure cases. With one dimension 0, both are reported as 0.
  for (const Bytes& bytes : {Bytes{}, BuildBmp(noWidth), BuildBmp(noHeight)}) {
    const TBitmap bitmap = LoadBytes(bytes);
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
  }
}

// --- Failures -----------------------------------------------------------------

struct FailureCase {
  const char* Name;
  Bytes File;
  std::string Expected;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.Name; }

// Size must not exceed the file's length, or resize would append zeros instead of cutting.
Bytes Cut(Bytes file, std::size_t size) {
  file.resize(size);
  return file;
}

Bytes Cut(const BmpLayout& layout, std::size_t size) { return Cut(BuildBmp(layout), size); }

// Works on its own copy of the layout, so the shared base layouts stay as they are. The change is
// a plain function pointer, which accepts only lambdas without captures.
Bytes With(BmpLayout layout, void (*change)(BmpLayout&)) {
  change(layout);
  // Gives the file pixel bytes to follow its tables, leaving the changed field as the reason for
  // refusal.
  layout.PixelData.resize(16, 0);
  return BuildBmp(layout);
}

// The position is not checked and must lie inside the file.
Bytes Patched(Bytes file, std::size_t at, std::uint8_t value) {
  file[at] = value;
  return file;
}

// Accepted layouts from which the failure cases are derived by one change or cut; they have to
// stay above that table.
const BmpLayout kPlain = MakeLayout(24);
const BmpLayout kMasked = MakeLayout(16, {}, 0, 3, k565);
const BmpLayout kPalette = MakeLayout(8, {1, 2, 3}, 3);

// Cuts are measured from 14 bytes of file header and the info header: masks and the three-entry
// table both span bytes 54 to 65, so 60 and 64 end inside them. Byte 17 is the top byte of the
// header size, so 0xFF there makes it enormous. Mask 0x0FE0 shares bit 11 with 0xF800, 0xB800
// lacks bit 14 between set bits, and the lowest 32-bit height has no positive counterpart to use
// as a row count.
const FailureCase kFailureCases[] = {
    {"OneByte", Bytes{'B'}, kReadError},
    {"EndsInTheFileHeader", Cut(kPlain, 10), kReadError},
    {"EndsInTheHeaderSize", Cut(kPlain, 16), kReadError},
    {"EndsInTheInfoHeader", Cut(kPlain, 14 + 30), kReadError},
    {"EndsInTheCoreHeader", Cut(MakeLayout(24, {}, 0, 0, {}, 12), 14 + 8), kReadError},
    {"EndsInTheMasks", Cut(kMasked, 14 + 40 + 6), kReadError},
    {"EndsInTheColourTable", Cut(kPalette, 14 + 40 + 10), kReadError},
    // A file cut inside its table is a read error before its layout is judged.
    {"EndsInTheColourTableOfAnUnreadLayout",
     Cut(With(kPalette, [](BmpLayout& s) { s.Compression = 2; }), 14 + 40 + 10), kReadError},
    {"EndsInTheMasksOfAZeroMask",
     Cut(With(kMasked, [](BmpLayout& s) { s.Masks[2] = 0; }), 14 + 40 + 6), kReadError},
    {"NoBM", Patched(BuildBmp(kPlain), 0, 'M'), kInvalid},
    {"BitmapArray", Patched(BuildBmp(kPlain), 1, 'A'), kInvalid},
    {"Planes0", With(kPlain, [](BmpLayout& s) { s.Planes = 0; }), kInvalid},
    {"Planes2", With(kPlain, [](BmpLayout& s) { s.Planes = 2; }), kInvalid},
    {"NegativeWidth", With(kPlain, [](BmpLayout& s) { s.Width = -1; }), kInvalid},
    {"LowestHeight",
     With(kPlain, [](BmpLayout& s) { s.Height = std::numeric_limits<std::int32_t>::min(); }),
     kInvalid},
    {"TwoBits", With(kPlain, [](BmpLayout& s) { s.BitCount = 2; }), kInvalid},
    {"NoBits", With(kPlain, [](BmpLayout& s) { s.BitCount = 0; }), kInvalid},
    {"SixtyFourBits", With(kPlain, [](BmpLayout& s) { s.BitCount = 64; }), kInvalid},
    {"Rle8With24Bits", With(kPlain, [](BmpLayout& s) { s.Compression = 1; }), kInvalid},
    {"Rle4With8Bits", With(kPalette, [](BmpLayout& s) { s.Compression = 2; }), kInvalid},
    {"BitfieldsWith24Bits", With(kPlain, [](BmpLayout& s) { s.Compression = 3; }), kInvalid},
    {"Compression4", With(kPlain, [](BmpLayout& s) { s.Compression = 4; }), kInvalid},
    {"Compression5", With(kPlain, [](BmpLayout& s) { s.Compression = 5; }), kInvalid},
    {"Compression6", With(kMasked, [](BmpLayout& s) { s.Compression = 6; }), kInvalid},
    {"HeaderSize0", With(kPlain, [](BmpLayout& s) { s.HeaderSize = 0; }), kInvalid},
    {"HeaderSize11", With(kPlain, [](BmpLayout& s) { s.HeaderSize = 11; }), kInvalid},
    {"HeaderSize13", With(kPlain, [](BmpLayout& s) { s.HeaderSize = 13; }), kInvalid},
    {"HeaderSize15", With(kPlain, [](BmpLayout& s) { s.HeaderSize = 15; }), kInvalid},
    {"HeaderSizeHuge", Patched(BuildBmp(kPlain), 17, 0xFF), kInvalid},
    {"TooLargeInA60ByteFile",
     Cut(With(kPlain, [](BmpLayout& s) { s.Width = s.Height = 30000; }), 60), kInvalid},
    {"MaskZero", With(kMasked, [](BmpLayout& s) { s.Masks[2] = 0; }), kInvalid},
    {"MaskAllOnes", With(MakeLayout(32, {}, 0, 3, {0xFFFFFFFF, 0xFF00, 0xFF}), [](BmpLayout&) {}),
     kInvalid},
    {"MasksOverlap", With(kMasked, [](BmpLayout& s) { s.Masks[1] = 0x0FE0; }), kInvalid},
    {"MaskWithAHole", With(kMasked, [](BmpLayout& s) { s.Masks[0] = 0xB800; }), kInvalid},
    {"MaskPast16Bits", With(kMasked, [](BmpLayout& s) { s.Masks[0] = 0x1F0000; }), kInvalid},
    {"MaskInTheHeaderZero",
     With(MakeLayout(32, {}, 0, 3, {0, 0xFF00, 0xFF}, 124), [](BmpLayout&) {}), kInvalid},
    {"Colours257", With(kPalette, [](BmpLayout& s) { s.ClrUsed = 257; }), kInvalid},
    {"ColoursBeyondAnyTable", With(kPalette, [](BmpLayout& s) { s.ClrUsed = 305402420; }),
     kInvalid},
};

class BmpFailureTest : public testing::TestWithParam<FailureCase> {};

// A file that loads after all yields "no failure" and so mismatches as well.
TEST_P(BmpFailureTest, RefusedWithItsMessage) {
  EXPECT_EQ(FailureOf(GetParam().File), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Failures, BmpFailureTest, testing::ValuesIn(kFailureCases),
                         CaseName<FailureCase>);

}  // namespace

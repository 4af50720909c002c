/*
 * Loads small BMP files built in memory, writes the frame with WriteBitmapFile and checks what
 * lands on disk. Load widens the frame to 32 bits by default, so the expected files hold four
 * bytes per pixel even where the source had 24 or 8 bits. Save writes into a temporary directory
 * and hands the file back as bytes. Expected sizes add up from 54 header bytes, four per colour
 * table entry, and the pixels.
 */
#include "graphics/bmp_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "graphics/bmp_reader.h"
#include "graphics/le.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"

namespace {

using graphics::TBitmap;
using testing_support::BmpLayout;
using testing_support::ReadFile;
namespace le = graphics::le;

TBitmap Load(const BmpLayout& layout, bool widen = true) {
  const auto bytes = testing_support::BuildBmp(layout);
  graphics::TMemoryStream stream(bytes);
  TBitmap bitmap;
  graphics::ReadBitmapFile(stream, bitmap);
  if (widen) bitmap.SetPixelFormat(graphics::pf32bit);
  return bitmap;
}

// The file is read back while dir is still in scope; the returned bytes do not depend on it.
std::vector<std::uint8_t> Save(const TBitmap& bitmap) {
  testing_support::TempDir dir;
  graphics::WriteBitmapFile(bitmap, dir.File("out.bmp"));
  return ReadFile(dir.File("out.bmp"));
}

TEST(BmpWriterTest, FrameWithoutColourTableHasTheDocumentedSize) {
  BmpLayout layout;
  layout.Width = 640;
  layout.Height = 480;
  layout.BitCount = 24;
  // A row of 640 * 3 = 1920 bytes is already a multiple of four and needs no padding. Widened, the
  // pixels take 640 * 4 * 480 = 1228800 bytes.
  layout.PixelData.assign(640 * 3 * 480, 0x5A);
  const auto file = Save(Load(layout));
  ASSERT_EQ(file.size(), 1228854u);
  EXPECT_EQ(le::U32(file, 2), 1228854u);   // bfSize
  EXPECT_EQ(le::U32(file, 10), 54u);       // bfOffBits
  EXPECT_EQ(le::U32(file, 34), 1228800u);  // biSizeImage
}

TEST(BmpWriterTest, EveryHeaderFieldOfAConvertedFrame) {
  BmpLayout layout;
  layout.Width = 3;
  layout.Height = -2;  // top-down in the file, bottom-up once converted
  layout.BitCount = 24;
  layout.XPelsPerMeter = 3780;
  layout.ClrImportant = 5;
  layout.PixelData = testing_support::PixelRows(24, 3, -2, {1, 2, 3, 4, 5, 6});
  const auto file = Save(Load(layout));

  // Height is now positive, and the source's resolution and important colours are written as 0
  // after the conversion. Pixels take 3 * 2 * 4 = 24 bytes, which makes 78 in all.
  const std::vector<std::uint8_t> expected_header = {
      'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
      40,  0,   0,  0, 3, 0, 0, 0, 2, 0, 0,  0, 1, 0, 32, 0, 0, 0, 0, 0,
      24,  0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0};
  ASSERT_EQ(file.size(), 78u);
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 54), expected_header);
  // Bottom row first: pixels 4, 5, 6 then 1, 2, 3, fourth bytes 0.
  EXPECT_EQ(file[54], 4);
  EXPECT_EQ(file[54 + 8], 6);
  EXPECT_EQ(file[54 + 12], 1);
  EXPECT_EQ(file[54 + 3], 0);
}

TEST(BmpWriterTest, UncompressedThirtyTwoBitFrameKeepsOrderResolutionAndFourthBytes) {
  BmpLayout layout;
  layout.Width = 2;
  // The sign must survive, since a plain 32-bit frame keeps the file's row order.
  layout.Height = -1;
  layout.BitCount = 32;
  layout.XPelsPerMeter = 100;
  layout.YPelsPerMeter = 200;
  layout.ClrImportant = 7;
  layout.PixelData = {1, 2, 3, 4, 5, 6, 7, 8};
  const auto file = Save(Load(layout));
  ASSERT_EQ(file.size(), 62u);
  EXPECT_EQ(le::I32(file, 22), -1);
  EXPECT_EQ(le::I32(file, 38), 100);
  EXPECT_EQ(le::I32(file, 42), 200);
  EXPECT_EQ(le::U32(file, 50), 7u);
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 54, file.end()), layout.PixelData);
}

TEST(BmpWriterTest, PaletteOf256EntriesPrecedesThePixels) {
  BmpLayout layout;
  layout.Width = 1;
  layout.Height = 1;
  layout.BitCount = 8;
  // Red and blue are i and green is 255 - i, so entry 200 is 200, 55, 200. The table stays with
  // the frame after widening.
  for (std::uint32_t i = 0; i < 256; ++i) layout.Palette.push_back(i << 16 | (255 - i) << 8 | i);
  layout.PixelData = {200, 0, 0, 0};
  const auto file = Save(Load(layout));
  ASSERT_EQ(file.size(), 1078u + 4);
  EXPECT_EQ(le::U32(file, 46), 256u);  // biClrUsed
  EXPECT_EQ(le::U32(file, 10), 1078u);
  // Entry 200 as blue, green, red, 0; then the pixel in that colour.
  const std::size_t entry = 54 + 4 * 200;
  // The outer parentheses stop the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ((std::vector<std::uint8_t>(file.begin() + entry, file.begin() + entry + 4)),
            (std::vector<std::uint8_t>{200, 55, 200, 0}));
  EXPECT_EQ((std::vector<std::uint8_t>(file.begin() + 1078, file.begin() + 1081)),
            (std::vector<std::uint8_t>{200, 55, 200}));
}

TEST(BmpWriterTest, EmptyBitmapGivesAnEmptyFile) {
  testing_support::TempDir dir;
  // An existing file with content shows that the old bytes are removed.
  testing_support::WriteFile(dir.File("old.bmp"), {1, 2, 3});
  graphics::WriteBitmapFile(TBitmap(), dir.File("old.bmp"));
  EXPECT_EQ(std::filesystem::file_size(dir.File("old.bmp")), 0u);
}

TEST(BmpWriterTest, WrittenFileReadsBackToTheSameFrame) {
  BmpLayout layout;
  layout.Width = 5;
  layout.Height = 3;
  layout.BitCount = 24;
  layout.PixelData = testing_support::PixelRows(
      24, 5, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xFFFFFF});
  const TBitmap original = Load(layout);
  const auto file = Save(original);
  graphics::TMemoryStream stream(file);
  TBitmap again;
  graphics::ReadBitmapFile(stream, again);
  ASSERT_EQ(again.Width(), 5);
  for (int row = 0; row < 3; ++row) {
    // Five pixels of four bytes make 20. Going through ScanLine compares the rows as shown,
    // independent of their stored order.
    EXPECT_EQ(0, std::memcmp(again.ScanLine(row), original.ScanLine(row), 20)) << row;
  }
}

}  // namespace

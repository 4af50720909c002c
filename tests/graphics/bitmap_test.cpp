/*
 * Checks how a bitmap shares pixels between copies, widens to 32 bits and refuses oversized
 * pictures. Most tests build a two-by-two bitmap file in memory, read it through the real reader,
 * then compare single bytes of its scan lines with the known pixels. The copy tests assign first
 * and write afterwards, since it is the write that separates the two sides.
 */
#include "graphics/bitmap.h"

#include <gtest/gtest.h>

#include "graphics/bmp_reader.h"
#include "graphics/exceptions.h"
#include "support/bmp_builder.h"

namespace {

using graphics::TBitmap;
using testing_support::BmpLayout;
using testing_support::BuildBmp;
using testing_support::PixelRows;

TBitmap Load(const BmpLayout& layout) {
  const auto bytes = BuildBmp(layout);
  graphics::TMemoryStream stream(bytes);
  TBitmap bitmap;
  graphics::ReadBitmapFile(stream, bitmap);
  return bitmap;
}

// The sign of height picks the stored row order: 2 is bottom-up, -2 top-down. The pixels are
// listed from the top left in both cases, and 0x07112233 reads back as bytes 33 22 11, with 07 as
// the fourth at 32 bits. The two resolutions differ so that swapped axes would show.
BmpLayout TwoByTwo(int bitCount, int height) {
  BmpLayout layout;
  layout.Width = 2;
  layout.Height = height;
  layout.BitCount = static_cast<std::uint16_t>(bitCount);
  layout.XPelsPerMeter = 2835;
  layout.YPelsPerMeter = 1417;
  layout.ClrImportant = 3;
  layout.PixelData =
      PixelRows(bitCount, 2, height, {0x07112233, 0x08445566, 0x09778899, 0x0AAABBCC});
  return layout;
}

TEST(BitmapCopyOnWriteTest, AssignSharesUntilOneSideWrites) {
  TBitmap a = Load(TwoByTwo(24, 2));
  TBitmap b;
  b.Assign(a);
  EXPECT_TRUE(b.SharesPixelsWith(a));
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Height(), 2);

  b.ScanLine(0)[0] = 0xEE;  // the first write gives b its own pixels
  EXPECT_FALSE(b.SharesPixelsWith(a));
  EXPECT_EQ(a.ScanLine(0)[0], 0x33);
  EXPECT_EQ(b.ScanLine(0)[0], 0xEE);

  // By now b owns its pixels, so a further write must leave the row at the same address.
  const std::uint8_t* before = b.ScanLine(1);
  b.ScanLine(1)[1] = 1;  // copied once, not on every write
  EXPECT_EQ(b.ScanLine(1), before);
}

TEST(BitmapCopyOnWriteTest, WritingTheSourceLeavesTheTargetAlone) {
  TBitmap a = Load(TwoByTwo(32, 2));
  TBitmap b;
  b.Assign(a);
  // Offset 2 of the bottom row is the 0x77 of 0x09778899, which b must still show after this
  // write.
  a.ScanLine(1)[2] = 0;
  EXPECT_EQ(b.ScanLine(1)[2], 0x77);
}

TEST(BitmapCopyOnWriteTest, AssignReportsTheChange) {
  TBitmap a = Load(TwoByTwo(24, 2));
  TBitmap b;
  int changes = 0;
  b.OnChange = [&] { ++changes; };
  b.Assign(a);
  EXPECT_EQ(changes, 1);
}

TEST(BitmapWideningTest, ScanLineCountsFromTheTopInEitherStoredOrder) {
  for (int height : {2, -2}) {
    for (int bits : {24, 32}) {
      TBitmap bitmap = Load(TwoByTwo(bits, height));
      bitmap.SetPixelFormat(graphics::pf32bit);
      const std::uint8_t* top = bitmap.ScanLine(0);
      const std::uint8_t* bottom = bitmap.ScanLine(1);
      // With four bytes a pixel, offset 6 is byte 2 of the second pixel, 0x44 from 0x08445566, and
      // offset 4 is byte 0 of the second pixel below, 0xCC.
      EXPECT_EQ(top[0], 0x33) << bits << " bits, height " << height;
      EXPECT_EQ(top[6], 0x44);
      EXPECT_EQ(bottom[2], 0x77);
      EXPECT_EQ(bottom[4], 0xCC);
    }
  }
}

// What the writer takes from a frame: converted frames lose the file's row
// order, resolution and important colours; uncompressed 32-bit ones keep them.
TEST(BitmapWideningTest, HeaderValuesAfterWidening) {
  struct Case {
    const char* name;
    int bits, height;
    bool topDown;
    std::int32_t xPels, yPels;
    std::uint32_t important;
  } cases[] = {
      {"24_bottom_up", 24, 2, false, 0, 0, 0},
      {"24_top_down", 24, -2, false, 0, 0, 0},
      {"32_bottom_up", 32, 2, false, 2835, 1417, 3},
      {"32_top_down", 32, -2, true, 2835, 1417, 3},
  };
  for (const Case& c : cases) {
    TBitmap bitmap = Load(TwoByTwo(c.bits, c.height));
    bitmap.SetHandleType(graphics::bmDIB);
    bitmap.SetPixelFormat(graphics::pf32bit);
    // Read after the format change, because widening a 24-bit picture resets these values.
    const auto& values = bitmap.HeaderValues();
    EXPECT_EQ(bitmap.PixelFormat(), graphics::pf32bit) << c.name;
    EXPECT_EQ(values.TopDown, c.topDown) << c.name;
    EXPECT_EQ(values.XPelsPerMeter, c.xPels) << c.name;
    EXPECT_EQ(values.YPelsPerMeter, c.yPels) << c.name;
    EXPECT_EQ(values.ClrImportant, c.important) << c.name;
  }
}

TEST(BitmapWideningTest, ThirtyTwoBitPixelsAreUntouched) {
  TBitmap bitmap = Load(TwoByTwo(32, 2));
  // An equal address afterwards shows that the pixels were neither moved nor converted.
  const std::uint8_t* storage = bitmap.StorageBytes();
  bitmap.SetPixelFormat(graphics::pf32bit);
  EXPECT_EQ(bitmap.StorageBytes(), storage);
  EXPECT_EQ(bitmap.ScanLine(0)[3], 0x07);  // the fourth byte as read
}

TEST(BitmapWideningTest, EmptyBitmapWidensWithoutError) {
  TBitmap bitmap;
  bitmap.SetHandleType(graphics::bmDIB);
  bitmap.SetPixelFormat(graphics::pf32bit);
  EXPECT_EQ(bitmap.PixelFormat(), graphics::pf32bit);
  EXPECT_TRUE(bitmap.Empty());
}

TEST(BitmapAllocateTest, RefusesPicturesPastThePixelLimit) {
  TBitmap bitmap;
  // 32768 by 16384 is 2^29 pixels, or 1.5 GiB at three bytes each. The refusal must also leave the
  // bitmap empty, not half set up.
  EXPECT_THROW(bitmap.Allocate(1 << 15, 1 << 14, {}, graphics::pf24bit, true),
               graphics::EInvalidGraphic);
  EXPECT_TRUE(bitmap.Empty());
}

}  // namespace

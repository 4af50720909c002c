/*
 * Runs the split, exchange and save commands on a pair of pictures and checks the pixels, storage
 * and files that result. Tests that need pixels write a small fixture into a temporary folder,
 * split it into left and right, then read single pixels or pass the pictures to the next command.
 * Views starts without any load, which is itself a state that the exchange and save tests cover.
 */
#include "stereo/commands.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <utility>

#include "graphics/bmp_format.h"
#include "graphics/exceptions.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"

namespace {

using graphics::TBitmap;
using graphics::TPicture;
using testing_support::BmpLayout;
using testing_support::TempDir;
using Pixel = std::array<std::uint8_t, 4>;

// Read through the const ScanLine: the writable one would give a frame that
// shares its pixels a copy of its own and hide a missed copy on write.
Pixel PixelAt(TPicture& picture, int x, int y) {
  // The frames are 32 bits deep, so pixel x starts 4 * x bytes into its row.
  const std::uint8_t* p = std::as_const(picture.Bitmap()).ScanLine(y) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

std::string WriteFixture(const TempDir& dir, const std::string& name, const BmpLayout& layout) {
  testing_support::WriteFile(dir.File(name), testing_support::BuildBmp(layout));
  return dir.File(name);
}

// One row of two pixels: 0xC8140A is red 200, green 20, blue 10, and 0x00FFFF is cyan. Left takes
// its grey from red (200, then 0) and right from blue (10, then 255); the tests below rely on
// these four values.
BmpLayout Anaglyph24() {
  BmpLayout layout;
  layout.Width = 2;
  layout.Height = 1;
  layout.PixelData = testing_support::PixelRows(24, 2, 1, {0xC8140A, 0x00FFFF});
  return layout;
}

struct Views {
  TPicture left, right;
  TBitmap swap;
};

TEST(SplitTest, LeftIsGreyFromRedRightGreyFromBlue) {
  TempDir dir;
  Views v;
  stereo::SplitAnaglyph(v.left, v.right, WriteFixture(dir, "a.bmp", Anaglyph24()));
  EXPECT_EQ(PixelAt(v.left, 0, 0), (Pixel{200, 200, 200, 0}));
  EXPECT_EQ(PixelAt(v.right, 0, 0), (Pixel{10, 10, 10, 0}));
  EXPECT_EQ(PixelAt(v.left, 1, 0), (Pixel{0, 0, 0, 0}));  // cyan: black on the left
  EXPECT_EQ(PixelAt(v.right, 1, 0), (Pixel{255, 255, 255, 0}));
  EXPECT_EQ(v.left.Bitmap().PixelFormat(), graphics::pf32bit);
  EXPECT_EQ(v.right.Bitmap().HandleType(), graphics::bmDIB);
  EXPECT_FALSE(v.left.Bitmap().SharesPixelsWith(v.right.Bitmap()));
}

// The index must be looked up before the split: entry 1 has red 255 and blue 0, so left turns
// white and right black.
TEST(SplitTest, PaletteEntryDecidesBothFrames) {
  TempDir dir;
  BmpLayout layout;
  layout.BitCount = 8;
  layout.ClrUsed = 2;
  layout.Palette = {0x000000, 0xFF8000};  // entry 1: blue 0, green 128, red 255
  layout.PixelData = {1, 0, 0, 0};
  Views v;
  stereo::SplitAnaglyph(v.left, v.right, WriteFixture(dir, "p.bmp", layout));
  EXPECT_EQ(PixelAt(v.left, 0, 0), (Pixel{255, 255, 255, 0}));
  EXPECT_EQ(PixelAt(v.right, 0, 0), (Pixel{0, 0, 0, 0}));
}

TEST(SplitTest, IconGivesTwoEmptyFramesAndReplacesOldOnes) {
  TempDir dir;
  // An icon directory with a count of zero, so it holds no image.
  testing_support::WriteFile(dir.File("i.ico"), {0, 0, 1, 0, 0, 0});
  Views v;
  stereo::SplitAnaglyph(v.left, v.right, WriteFixture(dir, "a.bmp", Anaglyph24()));
  stereo::SplitAnaglyph(v.left, v.right, dir.File("i.ico"));
  EXPECT_TRUE(v.left.Bitmap().Empty());
  EXPECT_TRUE(v.right.Bitmap().Empty());
  EXPECT_EQ(v.left.Bitmap().PixelFormat(), graphics::pf32bit);
}

TEST(SplitTest, FailedLoadLeavesBothFrames) {
  TempDir dir;
  Views v;
  stereo::SplitAnaglyph(v.left, v.right, WriteFixture(dir, "a.bmp", Anaglyph24()));
  // Equal pointers after the throw show that neither graphic was replaced; the pixel read shows
  // that left's content is unchanged too.
  graphics::TGraphic* left = v.left.Graphic();
  graphics::TGraphic* right = v.right.Graphic();
  EXPECT_THROW(stereo::SplitAnaglyph(v.left, v.right, dir.File("gone.bmp")), graphics::EFOpenError);
  EXPECT_EQ(v.left.Graphic(), left);
  EXPECT_EQ(v.right.Graphic(), right);
  EXPECT_EQ(PixelAt(v.left, 0, 0), (Pixel{200, 200, 200, 0}));
}

TEST(ExchangeTest, BeforeAnyLoadGivesEmptyBitmaps) {
  Views v;
  stereo::ExchangeFrames(v.left, v.right, v.swap);
  // These two checks end the test on a null graphic, which the Empty calls below would
  // dereference.
  ASSERT_NE(dynamic_cast<TBitmap*>(v.left.Graphic()), nullptr);
  ASSERT_NE(dynamic_cast<TBitmap*>(v.right.Graphic()), nullptr);
  EXPECT_TRUE(v.left.Graphic()->Empty());
  EXPECT_TRUE(v.right.Graphic()->Empty());
  EXPECT_TRUE(v.swap.Empty());
}

TEST(ExchangeTest, SwapsWithoutCopyingAndTwiceGivesTheFirstArrangement) {
  TempDir dir;
  Views v;
  stereo::SplitAnaglyph(v.left, v.right, WriteFixture(dir, "a.bmp", Anaglyph24()));
  // Addresses are kept, not values: a copy would show equal pixels at another address.
  const std::uint8_t* leftPixels = v.left.Bitmap().StorageBytes();
  const std::uint8_t* rightPixels = v.right.Bitmap().StorageBytes();

  stereo::ExchangeFrames(v.left, v.right, v.swap);
  EXPECT_EQ(v.left.Bitmap().StorageBytes(), rightPixels);
  EXPECT_EQ(v.right.Bitmap().StorageBytes(), leftPixels);
  // The pixels that left had before are now shared by right and swap, so the exchange leaves swap
  // filled.
  EXPECT_TRUE(v.swap.SharesPixelsWith(v.right.Bitmap()));

  stereo::ExchangeFrames(v.left, v.right, v.swap);
  EXPECT_EQ(PixelAt(v.left, 0, 0), (Pixel{200, 200, 200, 0}));
  EXPECT_EQ(PixelAt(v.right, 0, 0), (Pixel{10, 10, 10, 0}));
}

TEST(ExchangeTest, ViewsReportTheChange) {
  Views v;
  int left = 0, right = 0;
  v.left.OnChange = [&] { ++left; };
  v.right.OnChange = [&] { ++right; };
  stereo::ExchangeFrames(v.left, v.right, v.swap);
  // At least one notice must reach each view; the number sent by one exchange is left open.
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
}

TEST(SaveTest, LeftFrameAfterAnExchangeIsTheFormerRightFrame) {
  TempDir dir;
  Views v;
  stereo::SplitAnaglyph(v.left, v.right, WriteFixture(dir, "a.bmp", Anaglyph24()));
  stereo::ExchangeFrames(v.left, v.right, v.swap);
  stereo::SaveFrame(v.left, dir.File("left"));
  const auto file = testing_support::ReadFile(dir.File("left"));
  // With no colour table the pixels follow the headers directly, and two pixels of four bytes make
  // the last 8.
  const std::size_t pixels = graphics::bmp_format::PixelOffset(0);
  ASSERT_EQ(file.size(), pixels + 8);
  EXPECT_EQ((std::vector<std::uint8_t>(file.begin() + pixels, file.end())),
            (std::vector<std::uint8_t>{10, 10, 10, 0, 255, 255, 255, 0}));
}

TEST(SaveTest, StatesOfTheView) {
  TempDir dir;
  Views v;
  // A view that never had a graphic writes no file. After the exchange the view has an empty
  // bitmap, and saving that writes a file of zero bytes.
  stereo::SaveFrame(v.left, dir.File("none.bmp"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.bmp")));
  stereo::ExchangeFrames(v.left, v.right, v.swap);
  stereo::SaveFrame(v.right, dir.File("empty.bmp"));
  EXPECT_EQ(std::filesystem::file_size(dir.File("empty.bmp")), 0u);
}

}  // namespace

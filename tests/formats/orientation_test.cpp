/*
 * Checks how an orientation is read from EXIF bytes and how formats::Oriented turns the rows of a
 * source accordingly. The parsing cases damage a well-formed block by a cut or a single byte and
 * expect 1, the upright value, wherever no valid orientation can be read. The turning cases need
 * no picture files: a small source paints every pixel with its own stored coordinates, so a pixel
 * that comes out tells where it came from. That source is wrapped by Oriented and read in full or
 * through a sink that turns rows down, which shows place, order and skipping.
 */
#include "formats/orientation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "rows.h"

namespace {

using formats_test::Bytes;
using graphics::TRowOrder;
using testing_support::ExifTiffBytes;

struct ExifCase {
  const char* Name;
  Bytes Tiff;
  int Orientation;
};

// Works on its own copy. The size has to be below that of the block, as resize would otherwise
// append zeros.
Bytes Cut(Bytes b, std::size_t size) {
  b.resize(size);
  return b;
}

Bytes WithByte(Bytes b, std::size_t at, std::uint8_t v) {
  b[at] = v;
  return b;
}

class ExifTest : public testing::TestWithParam<ExifCase> {};

// Going by the layout below, a cut at 30 keeps the entry's tag, type and count but loses its
// value. Byte 24 belongs to the type, so changing it makes the entry something other than a SHORT;
// byte 4 belongs to the offset of the directory, and byte 2 to the number 42 that marks a TIFF
// header.
TEST_P(ExifTest, ReadsIfdZerosOrientation) {
  EXPECT_EQ(formats::OrientationFromTiffBytes(GetParam().Tiff), GetParam().Orientation);
}

// ExifTiffBytes: header (8), entry count (2), 0x010F entry, Orientation entry
// at 22 with its value at 30.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ExifTest,
    testing::Values(ExifCase{"Intel", ExifTiffBytes(6, false), 6},
                    ExifCase{"Motorola", ExifTiffBytes(8, true), 8},
                    ExifCase{"Zero", ExifTiffBytes(0), 1}, ExifCase{"Nine", ExifTiffBytes(9), 1},
                    ExifCase{"CutInsideTheEntry", Cut(ExifTiffBytes(3), 30), 1},
                    ExifCase{"CutInsideTheHeader", Cut(ExifTiffBytes(3), 6), 1},
                    ExifCase{"IfdPastTheEnd", WithByte(ExifTiffBytes(3), 4, 0xF0), 1},
                    ExifCase{"NotAShort", WithByte(ExifTiffBytes(3), 24, 4), 1},
                    ExifCase{"NotTiff", WithByte(ExifTiffBytes(3), 2, 43), 1}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Exif, AJpegSegmentNeedsItsName) {
  // The name and two zero bytes come before the TIFF block. Changing one letter to a capital is
  // enough for the segment to count as something else, which leaves 1.
  Bytes segment = {'E', 'x', 'i', 'f', 0, 0};
  const Bytes tiff = ExifTiffBytes(5);
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  EXPECT_EQ(formats::OrientationFromExifSegment(segment), 5);
  segment[3] = 'F';
  EXPECT_EQ(formats::OrientationFromExifSegment(segment), 1);
}

// A decoder of a W x H picture whose pixel (x, y) is 0x00YYXX, top row first.
class CoordinateSource final : public graphics::TRowSource {
 public:
  CoordinateSource(int width, int height) {
    picture_.Width = width;
    picture_.Height = height;
  }
  const graphics::TRowPicture& Picture() const override { return picture_; }
  // Ignores the order asked for and always goes from the top, so for this source the stored order
  // is top row first. Any other order a test sees comes from the wrapper.
  void ReadRows(graphics::TRowSink& sink, TRowOrder) override {
    for (int y = 0; y < picture_.Height; ++y) {
      // Asked before the buffer is fetched, so a row turned down costs neither a buffer nor a
      // RowDone.
      if (!sink.WantsRow(y)) continue;
      std::uint8_t* row = sink.RowBuffer(y);
      for (int x = 0; x < picture_.Width; ++x) {
        // Unambiguous only while both coordinates are below 256: (4, 2) becomes 0x0204.
        const std::uint32_t v = std::uint32_t(y) << 8 | std::uint32_t(x);
        std::memcpy(row + 4 * x, &v, 4);
      }
      sink.RowDone(y);
    }
  }

 private:
  graphics::TRowPicture picture_;
};

// The values name stored places: orientation 6 has TopLeft 0x0200, column 0 of row 2, the stored
// bottom-left corner. Three corners fix one of the eight turns.
struct TurnCase {
  int Orientation;
  // The stored pixels at the upright top-left, top-right and bottom-left.
  std::uint32_t TopLeft, TopRight, BottomLeft;
};

class OrientedTest : public testing::TestWithParam<std::tuple<TurnCase, TRowOrder>> {};

// A stored picture of 5 x 3: corners 0x0000, 0x0004, 0x0200, 0x0204.
TEST_P(OrientedTest, CornersLandWhereTheViewerShowsThem) {
  const auto& [c, order] = GetParam();
  auto source = formats::Oriented(std::make_unique<CoordinateSource>(5, 3), c.Orientation);
  // Orientations 5 to 8 swap the sides, so 5 x 3 becomes 3 x 5.
  const bool exchanged = c.Orientation >= 5;
  ASSERT_EQ(source->Picture().Width, exchanged ? 3 : 5);
  ASSERT_EQ(source->Picture().Height, exchanged ? 5 : 3);
  const auto decoded = formats_test::ReadAll(*source, order);
  const int w = decoded.Width;
  EXPECT_EQ(decoded.Pixels[0], c.TopLeft);
  EXPECT_EQ(decoded.Pixels[w - 1], c.TopRight);
  EXPECT_EQ(decoded.Pixels[(decoded.Height - 1) * w], c.BottomLeft);
  ASSERT_EQ(decoded.Order.size(), std::size_t(decoded.Height));
  // Only TopDown promises a sequence. In stored order a flip may deliver the last row first, so
  // there the number of rows is all that is checked.
  if (order == TRowOrder::TopDown) {
    for (int y = 0; y < decoded.Height; ++y) EXPECT_EQ(decoded.Order[y], y);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllEight, OrientedTest,
    testing::Combine(
        testing::Values(TurnCase{1, 0x0000, 0x0004, 0x0200}, TurnCase{2, 0x0004, 0x0000, 0x0204},
                        TurnCase{3, 0x0204, 0x0200, 0x0004}, TurnCase{4, 0x0200, 0x0204, 0x0000},
                        TurnCase{5, 0x0000, 0x0200, 0x0004}, TurnCase{6, 0x0200, 0x0000, 0x0204},
                        TurnCase{7, 0x0204, 0x0004, 0x0200}, TurnCase{8, 0x0004, 0x0204, 0x0000}),
        testing::Values(TRowOrder::TopDown, TRowOrder::Stored)),
    [](const auto& info) {
      return "Orientation" + std::to_string(std::get<0>(info.param).Orientation) +
             (std::get<1>(info.param) == TRowOrder::TopDown ? "TopDown" : "Stored");
    });

// Larger than a band of rows gathered at once, so that bands end inside
// the picture: every pixel comes from where the EXIF definition puts it.
TEST(Oriented, EveryPixelOfALargerPictureLandsInItsPlace) {
  // The sides differ, so a width used in place of a height shows.
  const int w = 37, h = 21;
  // (x, y) of the upright picture from (sx, sy) of the stored one.
  const std::function<std::pair<int, int>(int, int)> from[] = {
      [&](int x, int y) {
        return std::pair{x, y};
      },
      [&](int x, int y) {
        return std::pair{w - 1 - x, y};
      },
      [&](int x, int y) {
        return std::pair{w - 1 - x, h - 1 - y};
      },
      [&](int x, int y) {
        return std::pair{x, h - 1 - y};
      },
      [&](int x, int y) {
        return std::pair{y, x};
      },
      [&](int x, int y) {
        return std::pair{y, h - 1 - x};
      },
      [&](int x, int y) {
        return std::pair{w - 1 - y, h - 1 - x};
      },
      [&](int x, int y) {
        return std::pair{w - 1 - y, x};
      },
  };
  for (int orientation = 1; orientation <= 8; ++orientation) {
    auto source = formats::Oriented(std::make_unique<CoordinateSource>(w, h), orientation);
    const auto decoded = formats_test::ReadAll(*source);
    int wrong = 0;
    for (int y = 0; y < decoded.Height; ++y) {
      for (int x = 0; x < decoded.Width; ++x) {
        // For orientation 6 the upright (0, 0) comes from the stored (0, 20), so its value must be
        // 0x1400.
        const auto [sx, sy] = from[orientation - 1](x, y);
        // Counted rather than checked one by one, so a wrong turn gives one message and not up to
        // 777.
        if (decoded.Pixels[y * decoded.Width + x] != (std::uint32_t(sy) << 8 | std::uint32_t(sx)))
          ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "orientation " << orientation;
  }
}

TEST(Oriented, AFlipInStoredOrderStreamsBottomUp) {
  // Stored row 0 of 3 is upright row 2, so rows taken as they come arrive as 2, 1, 0.
  auto source = formats::Oriented(std::make_unique<CoordinateSource>(5, 3), 3);
  EXPECT_EQ(formats_test::ReadAll(*source, TRowOrder::Stored).Order, (std::vector<int>{2, 1, 0}));
}

// A sink that samples every other row: the rows it turns down never come.
class EveryOtherRow final : public graphics::TRowSink {
 public:
  explicit EveryOtherRow(int width) : row_(4 * static_cast<std::size_t>(width)) {}
  std::uint8_t* RowBuffer(int) override { return row_.data(); }
  void RowDone(int y) override { done.push_back(y); }
  bool WantsRow(int y) const override { return y % 2 == 0; }
  std::vector<int> done;

 private:
  std::vector<std::uint8_t> row_;
};

TEST(Oriented, RowsTheSinkTurnsDownAreNotHandedOut) {
  // One orientation as stored, one turned by half and one with its sides exchanged. The picture is
  // square, so a sink 5 wide fits all three. WantsRow gets upright row numbers, so the same three
  // rows are expected each time.
  for (int orientation : {1, 3, 6}) {
    auto source = formats::Oriented(std::make_unique<CoordinateSource>(5, 5), orientation);
    EveryOtherRow sink(5);
    source->ReadRows(sink, TRowOrder::TopDown);
    EXPECT_EQ(sink.done, (std::vector<int>{0, 2, 4})) << orientation;
  }
}

}  // namespace

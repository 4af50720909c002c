// The batch tool's streaming split against the window's: for every file,
// both flips and both row orders, the saved frames are the same bytes, and
// a refused file is refused with the same message.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bmp_builder.h"
#include "support/split_paths.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BmpLayout;
using testing_support::BuildBmp;
using Bytes = std::vector<std::uint8_t>;

// The window's split runs once per flip and serves as the reference for both row orders. The
// frames are compared inside EXPECT_TRUE, so a mismatch prints the case and its settings instead
// of the frames' bytes.
void ExpectSameFramesBothWays(const Bytes& file, const std::string& name) {
  for (const bool flip : {false, true}) {
    const auto window = testing_support::WindowSplit(file, flip);
    for (const bool topDown : {false, true}) {
      const auto streamed = testing_support::StreamingSplit(file, flip, topDown);
      EXPECT_EQ(streamed.Failure, window.Failure) << name;
      EXPECT_TRUE(streamed.Left == window.Left && streamed.Right == window.Right)
          << name << (flip ? " flipped" : "") << (topDown ? " top row first" : "");
    }
  }
}

// The product wraps modulo 2^32, so each run of the tests gets the same values. The multiplier is
// odd, so values made from different i with one seed differ.
std::vector<std::uint32_t> Values(int count, std::uint32_t seed) {
  std::vector<std::uint32_t> values;
  for (int i = 0; i < count; ++i) values.push_back((i + seed) * 2654435761u);
  return values;
}

BmpLayout Uncompressed(std::uint16_t bits, int width, int height) {
  BmpLayout layout;
  layout.BitCount = bits;
  layout.Width = width;
  layout.Height = height;
  if (bits <= 8) {
    // The table is full, two to the power of bits. From entry 85 on the product needs more than 24
    // bits; BuildBmp keeps the low 24, so entry 255, 0x30201F9, is stored as 0x0201F9.
    for (int i = 0; i < (1 << bits); ++i) layout.Palette.push_back(i * 0x030507u);
    std::vector<std::uint8_t> indices;
    for (std::uint32_t v : Values(width * std::abs(height), bits)) indices.push_back(v >> 24);
    layout.PixelData = testing_support::IndexRows(bits, width, height, indices);
  } else {
    layout.PixelData =
        testing_support::PixelRows(bits, width, height, Values(width * std::abs(height), 7));
  }
  return layout;
}

// Index 0 has a colour other than black, so a pixel that the code skips can be told from one set
// to index 0. The width is always 5, which the codes below count on.
BmpLayout Rle8(std::vector<std::uint8_t> code, int height) {
  BmpLayout layout;
  layout.BitCount = 8;
  layout.Compression = 1;
  layout.Width = 5;
  layout.Height = height;
  layout.Palette = {0x112233, 0xAA0000, 0x00BB00, 0x0000CC};
  layout.ClrUsed = 4;
  layout.PixelData = std::move(code);
  return layout;
}

// Skipped pixels must stay black even when no palette entry is.
BmpLayout Rle8WithoutBlack() {
  // Traced from the bottom row: two pixels of 255, a delta one right and one up to x = 3, then a
  // run of three of which only two fit in the width of 5. Two ends of line lead to the fourth row,
  // which gets two pixels of 9, and the bitmap ends with the fifth row untouched.
  BmpLayout layout = Rle8({2, 255, 0, 2, 1, 1, 3, 7, 0, 0, 0, 0, 2, 9, 0, 1}, 5);
  layout.Palette.clear();
  for (std::uint32_t i = 0; i < 256; ++i) layout.Palette.push_back(0x404040 | i);
  layout.ClrUsed = 256;
  return layout;
}

Bytes Cut(Bytes file, std::size_t drop) {
  file.resize(file.size() - drop);
  return file;
}

struct StreamCase {
  const char* Name;
  Bytes File;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.Name; }

// A negative height stores the top row first. The cuts end inside a row: 1000 bytes are one row of
// 904 and 96 bytes more at 24 bits, or three rows of 304 and 88 more at 8 bits. In
// Rle8DataEndsMidRun the pair 0, 5 announces five literal indices, but only one follows.
const StreamCase kStreamCases[] = {
    {"OnePixel24", BuildBmp(Uncompressed(24, 1, 1))},
    {"OnePixelWide8", BuildBmp(Uncompressed(8, 1, 9))},
    {"OddWidth24BottomUp", BuildBmp(Uncompressed(24, 67, 33))},
    {"OddWidth24TopDown", BuildBmp(Uncompressed(24, 67, -33))},
    {"Indexed1TopDown", BuildBmp(Uncompressed(1, 13, -5))},
    {"Indexed4BottomUp", BuildBmp(Uncompressed(4, 7, 6))},
    {"Plain32KeepsFourthBytesTopDown", BuildBmp(Uncompressed(32, 5, -4))},
    {"Plain32BottomUp", BuildBmp(Uncompressed(32, 5, 4))},
    // Taller than one block of the writer and one chunk of the reader.
    {"NarrowAndTall", BuildBmp(Uncompressed(24, 1, 70000))},
    {"WideCutInsideARow", Cut(BuildBmp(Uncompressed(24, 301, 700)), 1000)},
    {"TopDownCutInsideARow", Cut(BuildBmp(Uncompressed(8, 301, -700)), 1000)},
    {"Rle8WithDeltasAndEarlyEnd",
     BuildBmp(Rle8({2, 1, 0, 2, 1, 1, 3, 2, 0, 0, 0, 3, 1, 2, 3, 0, 0, 2, 2, 2, 1, 3, 0, 1}, 6))},
    {"Rle8DataEndsMidRun", BuildBmp(Rle8({3, 1, 0, 0, 0, 5, 1}, 4))},
    {"Rle8TopDown", BuildBmp(Rle8({3, 1, 0, 0, 5, 2, 0, 1}, -3))},
    {"Rle8FullTableWithoutBlack", BuildBmp(Rle8WithoutBlack())},
    {"NoBytes", {}},
    {"NotABitmap", {'B', 'A', 0, 0}},
    {"CutInsideTheHeader", Cut(BuildBmp(Uncompressed(24, 2, 2)), 30)},
};

class StreamingSplitTest : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamingSplitTest, SavesWhatTheWindowSaves) {
  ExpectSameFramesBothWays(GetParam().File, GetParam().Name);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, StreamingSplitTest, testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The split makes each view's frame with its scheme's pass: a scheme that
// gives the left view blue's pass and the right view red's gives the
// window's frames exchanged.
TEST(StreamingSplitTest, MakesTheFramesWithTheSchemesPasses) {
  const frames::TAnaglyphScheme exchanged{frames::kRedCyan.Right, frames::kRedCyan.Left};
  for (const StreamCase& c : kStreamCases) {
    for (const bool flip : {false, true}) {
      // The exchanged scheme and a flip each swap the two frames, so the window needs the opposite
      // flip: an unflipped stream matches a flipped window, and a flipped stream an unflipped one.
      const auto window = testing_support::WindowSplit(c.File, !flip);
      const auto streamed = testing_support::StreamingSplit(c.File, flip, false, exchanged);
      EXPECT_TRUE(streamed == window) << c.Name << (flip ? " flipped" : "");
    }
  }
}

TEST(StreamingSplitTest, EveryBmpSuiteFile) {
  const fs::path suite = STEREO_BMPSUITE_DIR;
  if (!fs::exists(suite / "g")) GTEST_SKIP() << "no bmpsuite at " << suite;
  int files = 0;
  for (const char* folder : {"g", "q", "b", "x"}) {
    for (const auto& entry : fs::directory_iterator(suite / folder)) {
      ExpectSameFramesBothWays(testing_support::ReadFile(entry.path().string()),
                               entry.path().string());
      ++files;
    }
  }
  // Without this, empty folders would pass with nothing compared.
  EXPECT_GT(files, 0);
}

}  // namespace

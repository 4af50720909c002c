// PNG and TIFF as the writers deflate them in pieces of rows on the shared
// cores, at sizes around the pieces' seams: every file decoded by libpng or
// libtiff to exactly the rows given, and PNG's joined zlib stream inflated
// and its checksums checked by zlib alone.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "formats/cores.h"
#include "formats/png_encoder.h"
#include "formats/tiff_encoder.h"
#include "formats/writers.h"
#include "png_bytes.h"
#include "support/temp_dir.h"

namespace {

using formats::TOutputType;
using testing_support::TempDir;
using TBytes = std::vector<std::uint8_t>;

// A Frame case feeds one writer; a Pair case feeds two frames side by side, so the decoded picture
// is twice as wide as the case's Width.
enum class TShape { Frame, Pair };
// Mixed: noise, flat areas and gradients in every piece, which Huffman codes
// alone compress; Flat: blocks of one value, left to matches or runs.
enum class TContent { Mixed, Flat };

// Width and Height are those of one frame, also for a pair. The last two fields may be left out of
// a case, which then runs on all the machine's cores with mixed content.
struct TPieceCase {
  const char* Name;
  TOutputType Type;
  TShape Shape;
  bool Colour;
  int Width;
  int Height;
  unsigned Cores = 0;  // 0: the machine's
  TContent Content = TContent::Mixed;
};

// Rows of a piece for a frame (or a pair's half) of `width` pixels.
constexpr int PieceRows(std::size_t pieceBytes, int width, bool colour, TShape shape) {
  // Counts sample bytes only, not PNG's filter byte, and rounds down. A grey pair of width 512 has
  // 512 * 1 * 2 = 1024 bytes a row. A row longer than a piece gives 0, which the test reads as a
  // seam expected from the first row on.
  return static_cast<int>(pieceBytes / (static_cast<std::size_t>(width) * (colour ? 3 : 1) *
                                        (shape == TShape::Pair ? 2 : 1)));
}
constexpr std::size_t kPng = formats::kPngPieceBytes;
constexpr std::size_t kTiff = formats::kTiffStripBytes;

// A frame as the split hands it over (blue, green, red, a fourth byte no
// writer keeps): noise in a band, flat areas, a gradient, so that a piece
// may hold runs or none; different in every row and frame.
TBytes MakeFrame(int width, int height, int which, bool colour, TContent content) {
  // Four bytes a pixel with no padding between rows; the test's row pointers rely on this stride.
  TBytes pixels(4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::uint32_t seed = 12345u + static_cast<std::uint32_t>(which);
  std::uint8_t* p = pixels.data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, p += 4) {
      // Steps at every pixel, also where the noise is not used, so the noise at a pixel depends on
      // its position alone and the frame can be made again exactly.
      seed = seed * 1664525u + 1013904223u;
      // Bands are 7 rows high and 50 pixels wide, running diagonally. At x = 120, y = 15 this is
      // (2 + 2) % 3 = 1, a flat area: 60 in the left frame, 140 in the right.
      const int band = (y / 7 + x / 50) % 3;
      int base = band == 0 ? (seed >> 24) : band == 1 ? 60 + which * 80 : (x + 3 * y) % 256;
      // Replaces the mixed value with blocks of 64 by 64 pixels. At x = 130, y = 70 in the right
      // frame it is 8 * (2 + 1 + 1) = 32.
      if (content == TContent::Flat) base = 8 * (x / 64 + y / 64 + which);
      for (int k = 0; k < 3; ++k) {
        // In colour the channels lie 50 apart, so swapped channels show up, and adding y changes
        // the flat areas from row to row. Sums past 255 wrap in the cast: 60 + 100 + 100 becomes
        // 4. A grey frame repeats one value in all three.
        p[k] = static_cast<std::uint8_t>(colour ? base + 50 * k + y : base);
      }
      // A value that is not zero, so that a writer letting the fourth byte through would spoil the
      // comparison.
      p[3] = 0xA5;
    }
  }
  return pixels;
}

// What a decoder gives for the frame: grey, or red, green, blue.
TBytes Packed(const TBytes& frame, bool colour) {
  // Turns blue, green, red around into the order decoders give. For grey the first byte is enough,
  // as the three are equal.
  TBytes out;
  for (std::size_t i = 0; i < frame.size(); i += 4) {
    if (colour) {
      out.insert(out.end(), {frame[i + 2], frame[i + 1], frame[i]});
    } else {
      out.push_back(frame[i]);
    }
  }
  return out;
}

// Joins two packed frames row by row. Both must have the same size, and height must divide it: a
// colour frame of 301 by 1000 has 903000 bytes, so each half row is 903 bytes and a joined row
// 1806.
TBytes Beside(const TBytes& left, const TBytes& right, int height) {
  const std::size_t half = left.size() / static_cast<std::size_t>(height);
  TBytes out;
  for (std::size_t at = 0; at < left.size(); at += half) {
    out.insert(out.end(), left.begin() + static_cast<std::ptrdiff_t>(at),
               left.begin() + static_cast<std::ptrdiff_t>(at + half));
    out.insert(out.end(), right.begin() + static_cast<std::ptrdiff_t>(at),
               right.begin() + static_cast<std::ptrdiff_t>(at + half));
  }
  return out;
}

TBytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), {});
}

// A reader that fails returns this with Width still 0, so the test's size checks report the
// failure without a separate error flag.
struct TDecoded {
  int Width = 0;
  int Height = 0;
  bool Colour = false;
  TBytes Pixels;
  int Pieces = 0;  // IDAT chunks or strips
};

// The colour flag has to be read before the format is overwritten, and the format set before the
// buffer is sized, because PNG_IMAGE_SIZE depends on it. The row stride of 0 asks for rows without
// padding. Pieces stays 0 here; the test fills it in from the chunk count.
TDecoded ReadWithLibpng(const std::string& path) {
  TDecoded decoded;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return decoded;
  decoded.Colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
  image.format = decoded.Colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  TBytes pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return decoded;
  decoded.Width = static_cast<int>(image.width);
  decoded.Height = static_cast<int>(image.height);
  decoded.Pixels = std::move(pixels);
  return decoded;
}

// Reads the scanlines from top to bottom, the order libtiff needs within a compressed strip. If
// one fails, the rows read so far stay in Pixels but Width and Height stay 0.
TDecoded ReadWithLibtiff(const std::string& path) {
  TDecoded decoded;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) return decoded;
  std::uint32_t width = 0, height = 0;
  std::uint16_t samples = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TBytes row(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
  for (std::uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tiff, row.data(), y) < 0) {
      TIFFClose(tiff);
      return decoded;
    }
    decoded.Pixels.insert(decoded.Pixels.end(), row.begin(), row.end());
  }
  decoded.Width = static_cast<int>(width);
  decoded.Height = static_cast<int>(height);
  decoded.Colour = samples == 3;
  decoded.Pieces = static_cast<int>(TIFFNumberOfStrips(tiff));
  TIFFClose(tiff);
  return decoded;
}

class PiecesTest : public testing::TestWithParam<TPieceCase> {
 protected:
  void SetUp() override {
    const unsigned cores = GetParam().Cores;
    // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1. The
    // count is set again for every case, so one that asks for a single core does not leave it to
    // the next.
    formats::ShareCores(cores != 0 ? cores : std::max(1u, std::thread::hardware_concurrency()));
  }
};

// Writes the case's frames, closes the file, then decodes it and compares size, colour and every
// row with the frames packed in memory. A last check makes sure that a case meant to cross a seam
// really did.
TEST_P(PiecesTest, DecodeToTheRowsGiven) {
  const TPieceCase& c = GetParam();
  const TBytes left = MakeFrame(c.Width, c.Height, 0, c.Colour, c.Content);
  const TBytes right = MakeFrame(c.Width, c.Height, 1, c.Colour, c.Content);
  const auto rowAt = [&](const TBytes& frame, int y) {
    return frame.data() + 4 * static_cast<std::size_t>(c.Width) * static_cast<std::size_t>(y);
  };
  TempDir dir;
  const std::string path = dir.File("out");
  {
    // The test opens and closes the descriptor itself. Each writer is declared inside its branch
    // below, so it is destroyed before the descriptor is closed.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    formats::TWriteOptions options;
    options.Colour = c.Colour;
    if (c.Shape == TShape::Frame) {
      auto frame = formats::MakeFrameWriter(c.Type, fd, c.Width, c.Height, options);
      for (int y = 0; y < c.Height; ++y) frame->PutRow(y, rowAt(left, y));
      frame->Finish();
    } else {
      auto pair = formats::MakePairWriter(c.Type, formats::TPairLayout::SideBySide, fd, c.Width,
                                          c.Height, options);
      // The two eyes' rows alternate, so both halves of an output row arrive before the next row
      // begins.
      for (int y = 0; y < c.Height; ++y) {
        pair->Left().PutRow(y, rowAt(left, y));
        pair->Right().PutRow(y, rowAt(right, y));
      }
      pair->Left().Finish();
      pair->Right().Finish();
    }
    ::close(fd);
  }

  const bool pair = c.Shape == TShape::Pair;
  const TBytes expected = pair ? Beside(Packed(left, c.Colour), Packed(right, c.Colour), c.Height)
                               : Packed(left, c.Colour);
  const int width = pair ? 2 * c.Width : c.Width;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * (c.Colour ? 3 : 1);
  TDecoded decoded;
  if (c.Type == TOutputType::Png) {
    decoded = ReadWithLibpng(path);
    // The pieces' stream as zlib alone reads it: one filter byte a row.
    const png_bytes::TImageData data = png_bytes::ImageData(ReadFile(path));
    EXPECT_TRUE(data.Intact);
    // Each row inflates to its samples and one filter byte: a colour pair of 400 by 900 has 2400
    // bytes a row, so 900 * 2401 = 2160900 in all. A broken stream inflates to nothing and fails
    // here too.
    EXPECT_EQ(png_bytes::Inflate(data.Bytes).size(),
              static_cast<std::size_t>(c.Height) * (rowBytes + 1));
    decoded.Pieces = data.Chunks;
  } else {
    decoded = ReadWithLibtiff(path);
  }
  EXPECT_EQ(decoded.Width, width);
  EXPECT_EQ(decoded.Height, c.Height);
  EXPECT_EQ(decoded.Colour, c.Colour);
  // Must stop the test on a mismatch, since the loop below reads both buffers up to the expected
  // size.
  ASSERT_EQ(decoded.Pixels.size(), expected.size());
  // The first row that differs, rather than megabytes of bytes.
  for (std::size_t at = 0; at < expected.size(); at += rowBytes) {
    ASSERT_TRUE(std::equal(expected.begin() + static_cast<std::ptrdiff_t>(at),
                           expected.begin() + static_cast<std::ptrdiff_t>(at + rowBytes),
                           decoded.Pixels.begin() + static_cast<std::ptrdiff_t>(at)))
        << "row " << at / rowBytes;
  }
  // Takes the width of one frame, not the doubled one, because PieceRows doubles it for a pair
  // itself.
  const int pieceRows =
      PieceRows(c.Type == TOutputType::Png ? kPng : kTiff, c.Width, c.Colour, c.Shape);
  // More rows than fit one piece must give at least two. A case that exactly fills a piece claims
  // nothing about the count.
  if (c.Height > pieceRows) {
    EXPECT_GT(decoded.Pieces, 1) << "the case has no seam";
  }
}

// The widths here must match those of the cases that use the constants; changing one alone moves
// the case away from its seam. A grey pair of 512 has as many bytes a row as a grey frame of 1024,
// so kPairRows equals kGreyRows.
constexpr int kGreyRows = PieceRows(kPng, 1024, false, TShape::Frame);
constexpr int kColourRows = PieceRows(kPng, 1000, true, TShape::Frame);
constexpr int kPairRows = PieceRows(kPng, 512, false, TShape::Pair);
constexpr int kWide = static_cast<int>(kPng) + 1;  // a row longer than a piece
constexpr int kTiffRows = PieceRows(kTiff, 1024, false, TShape::Frame);
constexpr int kTiffColourRows = PieceRows(kTiff, 700, true, TShape::Pair);

// Grey PNG frames are tried one row short of a piece, exactly at it and one row past it. The
// narrow colour case has only 15 sample bytes a row, so a piece holds very many rows. In the last
// case kTiff / 3 + 1 pixels of three bytes are always more than one strip's bytes.
INSTANTIATE_TEST_SUITE_P(
    Seams, PiecesTest,
    testing::Values(
        TPieceCase{"png_one_row", TOutputType::Png, TShape::Frame, false, 1024, 1},
        TPieceCase{"png_a_row_short_of_a_piece", TOutputType::Png, TShape::Frame, false, 1024,
                   kGreyRows - 1},
        TPieceCase{"png_one_piece", TOutputType::Png, TShape::Frame, false, 1024, kGreyRows},
        TPieceCase{"png_a_row_past_a_piece", TOutputType::Png, TShape::Frame, false, 1024,
                   kGreyRows + 1},
        TPieceCase{"png_many_pieces", TOutputType::Png, TShape::Frame, false, 1024,
                   7 * kGreyRows + 3},
        TPieceCase{"png_rows_wider_than_a_piece", TOutputType::Png, TShape::Frame, false, kWide, 3},
        TPieceCase{"png_colour_a_row_past_two_pieces", TOutputType::Png, TShape::Frame, true, 1000,
                   2 * kColourRows + 1},
        TPieceCase{"png_colour_narrow", TOutputType::Png, TShape::Frame, true, 5, 40000},
        TPieceCase{"png_pair_a_row_past_a_piece", TOutputType::Png, TShape::Pair, false, 512,
                   kPairRows + 1},
        TPieceCase{"png_pair_colour_many_pieces", TOutputType::Png, TShape::Pair, true, 301, 1000},
        TPieceCase{"png_on_one_core", TOutputType::Png, TShape::Frame, false, 1024,
                   5 * kGreyRows + 1, 1},
        TPieceCase{"png_pair_on_two_cores", TOutputType::Png, TShape::Pair, true, 400, 900, 2},
        TPieceCase{"png_flat_a_row_past_a_piece", TOutputType::Png, TShape::Frame, false, 1024,
                   kGreyRows + 1, 0, TContent::Flat},
        TPieceCase{"tiff_a_row_past_a_strip", TOutputType::Tiff, TShape::Frame, false, 1024,
                   kTiffRows + 1},
        TPieceCase{"tiff_flat_a_row_past_a_strip", TOutputType::Tiff, TShape::Frame, false, 1024,
                   kTiffRows + 1, 0, TContent::Flat},
        TPieceCase{"tiff_many_strips_on_one_core", TOutputType::Tiff, TShape::Frame, false, 1024,
                   9 * kTiffRows - 1, 1},
        TPieceCase{"tiff_pair_colour_a_row_past_a_strip", TOutputType::Tiff, TShape::Pair, true,
                   700, kTiffColourRows + 1},
        TPieceCase{"tiff_rows_wider_than_a_strip", TOutputType::Tiff, TShape::Frame, true,
                   static_cast<int>(kTiff) / 3 + 1, 4}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

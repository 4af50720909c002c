// PNG's row filters: every filter undone by PNG's own reconstruction, at
// lengths on both sides of the vector width, and the filter chosen for a row
// held against the one libpng's writer chooses for it.

#include "formats/png_filter.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "png_bytes.h"

namespace {

using formats::TPngFilter;
using TBytes = std::vector<std::uint8_t>;

TBytes Noise(std::size_t size, std::uint32_t seed) {
  TBytes bytes(size);
  for (std::uint8_t& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

// The reader's side, as the PNG format defines it: each byte from the
// filtered one and the reconstructed neighbours.
TBytes Reconstruct(TPngFilter filter, const TBytes& filtered, const TBytes& prior,
                   std::size_t pixelBytes) {
  TBytes row(filtered.size());
  for (std::size_t i = 0; i < row.size(); ++i) {
    const int a = i >= pixelBytes ? row[i - pixelBytes] : 0;
    const int b = prior[i];
    const int c = i >= pixelBytes ? prior[i - pixelBytes] : 0;
    int predicted = 0;
    switch (filter) {
      case TPngFilter::None:
        break;
      case TPngFilter::Sub:
        predicted = a;
        break;
      case TPngFilter::Up:
        predicted = b;
        break;
      case TPngFilter::Average:
        predicted = (a + b) / 2;
        break;
      case TPngFilter::Paeth: {
        const int p = a + b - c;
        const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        break;
      }
    }
    row[i] = static_cast<std::uint8_t>(filtered[i] + predicted);
  }
  return row;
}

TBytes Filtered(TPngFilter filter, const TBytes& row, const TBytes& prior, int pixelBytes,
                std::size_t begin = 0, std::size_t end = std::string::npos) {
  end = std::min(end, row.size());
  TBytes out(end - begin);
  formats::FilterPngRow(filter, row.data(), prior.data(), begin, end, pixelBytes, out.data());
  return out;
}

constexpr TPngFilter kAll[] = {TPngFilter::None, TPngFilter::Sub, TPngFilter::Up,
                               TPngFilter::Average, TPngFilter::Paeth};

// The vectors take 16 bytes from the second pixel on: lengths on both sides
// of one, two and several of them, for grey and for three-byte pixels.
TEST(PngFilterTest, EveryFilterIsUndoneByReconstruction) {
  for (const int pixelBytes : {1, 3}) {
    for (const std::size_t size : {1, 2, 3, 4, 16, 17, 18, 19, 20, 33, 35, 100, 1001}) {
      const TBytes row = Noise(size, static_cast<std::uint32_t>(size));
      const TBytes prior = Noise(size, static_cast<std::uint32_t>(size) + 7);
      for (const TPngFilter filter : kAll) {
        EXPECT_EQ(Reconstruct(filter, Filtered(filter, row, prior, pixelBytes), prior,
                              static_cast<std::size_t>(pixelBytes)),
                  row)
            << "filter " << int(filter) << ", " << pixelBytes << "-byte pixels, " << size
            << " bytes";
      }
    }
  }
}

// Extremes that 8-bit arithmetic gets wrong first: a + b past 255 for the
// average, |a + b - 2c| past 255 for Paeth.
TEST(PngFilterTest, EveryFilterIsUndoneAtTheExtremes) {
  for (const std::uint8_t high : {std::uint8_t{255}, std::uint8_t{254}, std::uint8_t{128}}) {
    TBytes row(64), prior(64);
    for (std::size_t i = 0; i < row.size(); ++i) {
      row[i] = i % 3 == 0 ? high : std::uint8_t(i % 2 ? 0 : 1);
      prior[i] = i % 5 < 2 ? std::uint8_t(0) : high;
    }
    for (const TPngFilter filter : kAll) {
      EXPECT_EQ(Reconstruct(filter, Filtered(filter, row, prior, 1), prior, 1), row)
          << "filter " << int(filter) << ", high " << int(high);
    }
  }
}

TEST(PngFilterTest, ARowFilteredInSpansIsTheWholeRowFiltered) {
  const TBytes row = Noise(300, 1);
  const TBytes prior = Noise(300, 2);
  for (const TPngFilter filter : kAll) {
    const TBytes whole = Filtered(filter, row, prior, 3);
    TBytes spans;
    for (std::size_t begin = 0; begin < row.size(); begin += 37) {
      const TBytes part = Filtered(filter, row, prior, 3, begin, begin + 37);
      spans.insert(spans.end(), part.begin(), part.end());
    }
    EXPECT_EQ(spans, whole) << "filter " << int(filter);
  }
}

// ---------------------------------------------------------------------------

// A row and the row above it, built for one filter to leave nothing but
// zeros (Paeth: all but the first byte).
struct TChoiceCase {
  const char* Name;
  TPngFilter Expected;
  int PixelBytes;
};

struct TRowPair {
  TBytes Row, Prior;
};

TRowPair RowsFor(TPngFilter filter, std::size_t size, std::size_t pixelBytes) {
  if (filter == TPngFilter::Paeth) {
    // Paeth's own predictions, from a first byte of 40 over a row above that
    // is flat and then climbs: it predicts from the left while the row above
    // is flat (where Up pays 40 a byte), and from above once the climb has
    // passed the row (where Sub pays for every step).
    TBytes climbing(size);
    for (std::size_t i = size / 2; i < size; ++i) {
      climbing[i] = static_cast<std::uint8_t>(3 * (i - size / 2));
    }
    TBytes filtered(size, 0);
    filtered[0] = 40;
    return {Reconstruct(TPngFilter::Paeth, filtered, climbing, pixelBytes), climbing};
  }
  const TBytes prior = Noise(size, 5);
  TBytes row(size);
  for (std::size_t i = 0; i < size; ++i) {
    const int a = i >= pixelBytes ? row[i - pixelBytes] : 0;
    switch (filter) {
      case TPngFilter::Sub:
        row[i] = static_cast<std::uint8_t>(i < pixelBytes ? 90 : a);
        break;
      case TPngFilter::Up:
        row[i] = prior[i];
        break;
      case TPngFilter::Average:
        row[i] = static_cast<std::uint8_t>((a + prior[i]) / 2);
        break;
      default:
        row[i] = 0;
    }
  }
  return {row, prior};
}

class PngFilterChoiceTest : public testing::TestWithParam<TChoiceCase> {};

TEST_P(PngFilterChoiceTest, IsTheFilterThatLeavesOnlyZeros) {
  const TChoiceCase& c = GetParam();
  const TRowPair rows = RowsFor(c.Expected, 203, static_cast<std::size_t>(c.PixelBytes));
  EXPECT_EQ(
      formats::ChoosePngFilter(rows.Row.data(), rows.Prior.data(), rows.Row.size(), c.PixelBytes),
      c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PngFilterChoiceTest,
    testing::Values(TChoiceCase{"zeros_take_none_the_first_of_a_tie", TPngFilter::None, 1},
                    TChoiceCase{"a_flat_row_takes_sub", TPngFilter::Sub, 1},
                    TChoiceCase{"flat_pixels_take_sub", TPngFilter::Sub, 3},
                    TChoiceCase{"the_row_above_again_takes_up", TPngFilter::Up, 1},
                    TChoiceCase{"means_of_left_and_above_take_average", TPngFilter::Average, 1},
                    TChoiceCase{"means_of_pixels_take_average", TPngFilter::Average, 3},
                    TChoiceCase{"paeth_predictions_take_paeth", TPngFilter::Paeth, 1},
                    TChoiceCase{"paeth_predictions_of_pixels_take_paeth", TPngFilter::Paeth, 3}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------

// libpng's writer with its default filters, into memory.
void AppendToBytes(png_structp png, png_bytep data, std::size_t size) {
  auto* out = static_cast<TBytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

TBytes WriteWithLibpng(const std::vector<TBytes>& rows, int width, bool colour) {
  TBytes file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &file, AppendToBytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(rows.size()), 8,
               colour ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (const TBytes& row : rows) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file;
}

// A photograph's rows, rows of flat areas, of noise, of edges: every filter
// wins somewhere.
std::vector<TBytes> MixedRows(int width, int channels, int height) {
  const auto bytes = static_cast<std::size_t>(width * channels);
  std::vector<TBytes> rows;
  for (int y = 0; y < height; ++y) {
    TBytes row = Noise(bytes, static_cast<std::uint32_t>(y));
    for (std::size_t i = 0; i < bytes; ++i) {
      const int x = static_cast<int>(i) / channels;
      switch (y % 6) {
        case 0:
          row[i] = static_cast<std::uint8_t>(x * 3 + y + (row[i] & 3));
          break;
        case 1:
          row[i] = static_cast<std::uint8_t>(x < width / 2 ? 40 : 200);
          break;
        case 2:
          break;
        case 3:
          row[i] = rows.back()[i];
          break;
        default:
          row[i] = static_cast<std::uint8_t>((rows.back()[i] + x * 2) / 2 + (row[i] & 1));
      }
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(PngFilterChoiceTest, IsLibpngsOwnOnEveryRow) {
  for (const bool colour : {false, true}) {
    const int width = 97;
    const int channels = colour ? 3 : 1;
    const std::vector<TBytes> rows = MixedRows(width, channels, 60);
    const auto rowBytes = static_cast<std::size_t>(width * channels);
    const TBytes data =
        png_bytes::Inflate(png_bytes::ImageData(WriteWithLibpng(rows, width, colour)).Bytes);
    ASSERT_EQ(data.size(), rows.size() * (rowBytes + 1));
    const TBytes zeros(rowBytes, 0);
    int kinds = 0;
    for (std::size_t y = 0; y < rows.size(); ++y) {
      const TBytes& prior = y == 0 ? zeros : rows[y - 1];
      const auto libpngs = static_cast<TPngFilter>(data[y * (rowBytes + 1)]);
      kinds |= 1 << int(libpngs);
      EXPECT_EQ(formats::ChoosePngFilter(rows[y].data(), prior.data(), rowBytes, channels), libpngs)
          << "row " << y << (colour ? " (colour)" : " (grey)");
    }
    // The rows are meant to make libpng use several filters, or the test shows little.
    EXPECT_GE(__builtin_popcount(kinds), 3);
  }
}

}  // namespace

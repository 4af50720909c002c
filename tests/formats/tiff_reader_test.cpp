// TIFF files made by libtiff in every layout the reader takes, read back and
// compared with the samples that went in.

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "rows.h"
#include "support/fill_allocations.h"

namespace formats_test {
namespace {

struct TiffCase {
  const char* Name;
  int Photometric;
  int Bits;
  int Channels;
  int Compression = COMPRESSION_NONE;
  int TileSize = 0;
  bool Separate = false;
  int RowsPerStrip = 0;
};

std::vector<std::uint16_t> Colormap(int bits) {
  std::vector<std::uint16_t> map;
  const int n = 1 << bits;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < n; ++i)
      map.push_back(static_cast<std::uint16_t>((i * 4099 + c * 20000) % 65536));
  return map;
}

Pixels ExpectedPixels(const Samples& s, const TiffCase& c, const std::vector<std::uint16_t>& map) {
  Pixels out;
  const unsigned top = (1u << c.Bits) - 1;
  for (int y = 0; y < s.Height; ++y) {
    for (int x = 0; x < s.Width; ++x) {
      auto eight = [&](int ch) -> unsigned {
        const unsigned v = s.At(x, y, ch);
        return c.Bits == 16 ? v >> 8 : c.Bits == 8 ? v : v * 255 / top;
      };
      if (c.Photometric == PHOTOMETRIC_PALETTE) {
        const unsigned i = s.At(x, y, 0), n = 1u << c.Bits;
        out.push_back(unsigned(map[i] >> 8) << 16 | unsigned(map[n + i] >> 8) << 8 |
                      map[2 * n + i] >> 8);
      } else if (c.Photometric == PHOTOMETRIC_RGB) {
        out.push_back(eight(0) << 16 | eight(1) << 8 | eight(2));
      } else {
        unsigned g = eight(0);
        if (c.Photometric == PHOTOMETRIC_MINISWHITE) g = 255 - g;
        out.push_back(g << 16 | g << 8 | g);
      }
    }
  }
  return out;
}

class TiffTest : public testing::TestWithParam<TiffCase> {};

TEST_P(TiffTest, RowsAreTheSamplesThatWentIn) {
  const TiffCase& c = GetParam();
  const Samples samples = Pattern(67, 33, c.Channels, 1u << c.Bits, 5);
  TiffOptions options;
  options.Photometric = c.Photometric;
  options.BitsPerSample = c.Bits;
  options.Compression = c.Compression;
  options.TileSize = c.TileSize;
  options.Separate = c.Separate;
  options.RowsPerStrip = c.RowsPerStrip;
  options.ExtraSamples = c.Photometric == PHOTOMETRIC_RGB ? c.Channels - 3 : c.Channels - 1;
  if (c.Photometric == PHOTOMETRIC_PALETTE) options.Colormap = Colormap(c.Bits);
  const auto decoded = Decode(EncodeTiff(samples, options));
  ASSERT_EQ(decoded.Width, 67);
  ASSERT_EQ(decoded.Height, 33);
  EXPECT_EQ(decoded.Pixels, ExpectedPixels(samples, c, options.Colormap));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffTest,
    testing::Values(
        TiffCase{"Rgb8", PHOTOMETRIC_RGB, 8, 3},
        TiffCase{"Rgb8Lzw", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW},
        TiffCase{"Rgb8Deflate", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_ADOBE_DEFLATE},
        TiffCase{"Rgb8PackBits", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_PACKBITS},
        TiffCase{"Rgb8OneStripLzw", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW, 0, false, 33},
        TiffCase{"Rgb16", PHOTOMETRIC_RGB, 16, 3, COMPRESSION_LZW},
        TiffCase{"Rgba8", PHOTOMETRIC_RGB, 8, 4, COMPRESSION_ADOBE_DEFLATE},
        TiffCase{"Rgb8Separate", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW, 0, true, 5},
        TiffCase{"Rgb8Tiles", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_NONE, 16},
        TiffCase{"Rgb16TilesDeflate", PHOTOMETRIC_RGB, 16, 3, COMPRESSION_ADOBE_DEFLATE, 32},
        TiffCase{"Rgb8TilesSeparate", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_PACKBITS, 16, true},
        TiffCase{"Grey1", PHOTOMETRIC_MINISBLACK, 1, 1, COMPRESSION_PACKBITS},
        TiffCase{"Grey4", PHOTOMETRIC_MINISBLACK, 4, 1},
        TiffCase{"Grey8", PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_LZW},
        TiffCase{"Grey16", PHOTOMETRIC_MINISBLACK, 16, 1, COMPRESSION_ADOBE_DEFLATE},
        TiffCase{"GreyAlpha8", PHOTOMETRIC_MINISBLACK, 8, 2},
        TiffCase{"MinIsWhite1", PHOTOMETRIC_MINISWHITE, 1, 1},
        TiffCase{"MinIsWhite8Tiles", PHOTOMETRIC_MINISWHITE, 8, 1, COMPRESSION_LZW, 16},
        TiffCase{"Palette4", PHOTOMETRIC_PALETTE, 4, 1, COMPRESSION_LZW},
        TiffCase{"Palette8Tiles", PHOTOMETRIC_PALETTE, 8, 1, COMPRESSION_NONE, 16}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(TiffReader, OnePixel) {
  const Samples samples = Pattern(1, 1, 3);
  const auto decoded = Decode(EncodeTiff(samples, {}));
  EXPECT_EQ(decoded.Pixels, formats_test::PixelsOf(samples));
}

TEST(TiffReader, OfSeveralPagesTheFirstIsRead) {
  const Samples samples = Pattern(7, 5, 3);
  TiffOptions options;
  options.Pages = 3;
  EXPECT_EQ(Decode(EncodeTiff(samples, options)).Pixels, formats_test::PixelsOf(samples));
}

TEST(TiffReader, TheOrientationTagIsApplied) {
  const Samples samples = Pattern(6, 4, 3);
  const Pixels stored = formats_test::PixelsOf(samples);
  TiffOptions options;
  options.Orientation = ORIENTATION_BOTLEFT;  // 4: rows stored bottom first
  const auto decoded = Decode(EncodeTiff(samples, options));
  ASSERT_EQ(decoded.Height, 4);
  for (int y = 0; y < 4; ++y) {
    EXPECT_TRUE(std::equal(stored.begin() + (3 - y) * 6, stored.begin() + (4 - y) * 6,
                           decoded.Pixels.begin() + y * 6))
        << "row " << y;
  }
}

// libtiff's RGBA reader, the library's own way to colour, as the reference.
Pixels RgbaReference(const Bytes& file) {
  char path[] = "/tmp/stereo-tiff-reference-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_EQ(write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
  close(fd);
  TIFF* tif = TIFFOpen(path, "r");
  std::uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  std::vector<std::uint32_t> raster(std::size_t{w} * h);
  TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0);
  TIFFClose(tif);
  unlink(path);
  Pixels out;
  for (std::uint32_t p : raster) out.push_back(TIFFGetR(p) << 16 | TIFFGetG(p) << 8 | TIFFGetB(p));
  return out;
}

TEST(TiffReader, YCbCrInJpegStripsComesOutAsLibtiffColoursIt) {
  for (int tiles : {0, 16}) {
    TiffOptions options;
    options.Photometric = PHOTOMETRIC_YCBCR;
    options.Compression = COMPRESSION_JPEG;
    options.TileSize = tiles;
    options.RowsPerStrip = 16;
    const Bytes file = EncodeTiff(Pattern(67, 33, 3), options);
    EXPECT_EQ(Decode(file).Pixels, RgbaReference(file)) << (tiles ? "tiles" : "strips");
  }
}

// The byte offset of the tag's value in a little-endian file's first IFD.
std::size_t TagValueAt(const Bytes& file, std::uint16_t tag) {
  const std::size_t ifd = file[4] | file[5] << 8 | file[6] << 16 | std::size_t{file[7]} << 24;
  const std::size_t entries = file[ifd] | file[ifd + 1] << 8;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t at = ifd + 2 + 12 * i;
    if ((file[at] | file[at + 1] << 8) == tag) return at + 8;
  }
  return 0;
}

TEST(TiffReader, OtherColourSpacesAndCodecsAreRefused) {
  const std::string unsupported = Expected(formats::messages::kUnsupported, "TIFF");
  TiffOptions cmyk;
  cmyk.Photometric = PHOTOMETRIC_SEPARATED;
  EXPECT_EQ(FailureOf(EncodeTiff(Pattern(4, 4, 4), cmyk)), unsupported);
  Bytes file = EncodeTiff(Pattern(4, 4, 3), {});
  Bytes codec = file;
  codec[TagValueAt(file, TIFFTAG_COMPRESSION)] = 0x39;  // 12345, no codec libtiff knows
  codec[TagValueAt(file, TIFFTAG_COMPRESSION) + 1] = 0x30;
  EXPECT_EQ(FailureOf(codec), unsupported);
}

TEST(TiffReader, BrokenFilesFailWithTheirKind) {
  TiffOptions options;
  options.Compression = COMPRESSION_LZW;
  options.RowsPerStrip = 4;
  const Bytes good = EncodeTiff(Pattern(67, 33, 3), options);
  const std::string truncated = Expected(formats::messages::kTruncated, "TIFF");
  const std::string corrupt = Expected(formats::messages::kCorrupt, "TIFF");
  EXPECT_EQ(FailureOf(Bytes(good.begin(), good.begin() + 6)), truncated);
  // The last strip's entry points behind the end: the file was cut there.
  const std::size_t offsets = TagValueAt(good, TIFFTAG_STRIPOFFSETS);
  ASSERT_NE(offsets, 0u);
  const std::size_t array = good[offsets] | good[offsets + 1] << 8 | good[offsets + 2] << 16;
  Bytes cut = good;
  const std::size_t lastStrip = array + 4 * 8, behind = good.size() - 4;
  for (int i = 0; i < 4; ++i) cut[lastStrip + i] = static_cast<std::uint8_t>(behind >> (8 * i));
  EXPECT_EQ(FailureOf(cut), truncated);
  // libtiff writes the pixels first and the directory last: a file cut
  // anywhere before the directory's end is truncated, as in every format.
  EXPECT_EQ(FailureOf(Bytes(good.begin(), good.begin() + good.size() / 3)), truncated)
      << "the directory is gone";
  EXPECT_EQ(FailureOf(Bytes(good.begin(), good.end() - 20)), truncated)
      << "the directory is cut in its entries";
  Bytes garbled = good;
  for (std::size_t i = 20; i < 400; ++i) garbled[i] = static_cast<std::uint8_t>(i * 7);
  EXPECT_EQ(FailureOf(garbled), corrupt) << "LZW codes of no meaning";

  Bytes bomb = good;
  const std::size_t width = TagValueAt(good, TIFFTAG_IMAGEWIDTH);
  bomb[width] = 0xFF, bomb[width + 1] = 0xFF;  // 65535 wide
  const std::size_t height = TagValueAt(good, TIFFTAG_IMAGELENGTH);
  bomb[height] = 0x00, bomb[height + 1] = 0x40;  // 16384 high
  EXPECT_EQ(FailureOf(bomb), Expected(formats::messages::kTooLarge, "TIFF"));
}

// ---- Files libtiff would not write, built by hand -----------------------------

struct TiffEntry {
  std::uint16_t Tag;
  std::vector<std::uint32_t> Values;  // SHORT below 65536 when there is one, else LONG
};

// A little-endian TIFF of one IFD: the header, the blocks (strips, or tiles
// when `tiled`), the longer values, then the IFD with the blocks' offsets and
// byte counts added.
Bytes HandTiff(std::vector<TiffEntry> entries, const std::vector<Bytes>& blocks, bool tiled) {
  Bytes file = {'I', 'I', 42, 0, 0, 0, 0, 0};
  auto put = [&file](std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  std::vector<std::uint32_t> offsets, counts;
  for (const Bytes& block : blocks) {
    offsets.push_back(static_cast<std::uint32_t>(file.size()));
    counts.push_back(static_cast<std::uint32_t>(block.size()));
    file.insert(file.end(), block.begin(), block.end());
  }
  entries.push_back(
      {static_cast<std::uint16_t>(tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS), offsets});
  entries.push_back(
      {static_cast<std::uint16_t>(tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS),
       counts});
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.Tag < b.Tag; });
  std::vector<std::uint32_t> valueAt(entries.size(), 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].Values.size() < 2) continue;
    valueAt[i] = static_cast<std::uint32_t>(file.size());
    for (std::uint32_t v : entries[i].Values) {
      file.resize(file.size() + 4);
      put(file.size() - 4, v, 4);
    }
  }
  file.resize(file.size() + file.size() % 2);
  put(4, static_cast<std::uint32_t>(file.size()), 4);
  std::size_t at = file.size();
  file.resize(at + 2 + 12 * entries.size() + 4, 0);
  put(at, static_cast<std::uint32_t>(entries.size()), 2);
  for (std::size_t i = 0; i < entries.size(); ++i, at += 12) {
    const auto& e = entries[i];
    const bool shortValue = e.Values.size() == 1 && e.Values[0] < 65536;
    put(at + 2, e.Tag, 2);
    put(at + 4, shortValue ? TIFF_SHORT : TIFF_LONG, 2);
    put(at + 6, static_cast<std::uint32_t>(e.Values.size()), 4);
    put(at + 10, e.Values.size() == 1 ? e.Values[0] : valueAt[i], shortValue ? 2 : 4);
  }
  return file;
}

Bytes Zlib(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  compress(out.data(), &size, data.data(), static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

// A zlib stream of one stored block: `data` as it is, so its length is
// exactly what it unpacks to.
Bytes StoredZlib(const Bytes& data) {
  const auto n = static_cast<std::uint16_t>(data.size());
  Bytes out = {0x78, 0x01, 0x01};  // zlib's header, then the last block's, stored
  for (const std::uint16_t v : {n, static_cast<std::uint16_t>(~n)}) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  out.insert(out.end(), data.begin(), data.end());
  const uLong sum = adler32(adler32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size()));
  for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(sum >> shift));
  return out;
}

// Channel `c` of `s` as a plane of 8-bit samples.
Bytes Plane(const Samples& s, int c) {
  Bytes plane;
  for (int y = 0; y < s.Height; ++y)
    for (int x = 0; x < s.Width; ++x) plane.push_back(static_cast<std::uint8_t>(s.At(x, y, c)));
  return plane;
}

Bytes Interleaved(const Samples& s, int y) {
  Bytes row;
  for (int x = 0; x < s.Width; ++x)
    for (int c = 0; c < s.Channels; ++c) row.push_back(static_cast<std::uint8_t>(s.At(x, y, c)));
  return row;
}

std::vector<TiffEntry> Header(int width, int height, int channels, int compression) {
  std::vector<TiffEntry> e = {
      {TIFFTAG_IMAGEWIDTH, {std::uint32_t(width)}},
      {TIFFTAG_IMAGELENGTH, {std::uint32_t(height)}},
      {TIFFTAG_BITSPERSAMPLE, std::vector<std::uint32_t>(std::size_t(channels), 8)},
      {TIFFTAG_COMPRESSION, {std::uint32_t(compression)}},
      {TIFFTAG_PHOTOMETRIC,
       {channels == 3 ? PHOTOMETRIC_RGB : std::uint32_t{PHOTOMETRIC_MINISBLACK}}},
      {TIFFTAG_SAMPLESPERPIXEL, {std::uint32_t(channels)}}};
  return e;
}

// Strips and tiles that unpack to another size than their place: the frames
// must be the file's own bytes or a refusal, the same whatever the heap held
// before (libtiff and its codecs allocate with malloc).
struct HeapCase {
  const char* Name;
  Bytes File;
  std::string Outcome;  // a failure's text, or "no failure" with Pixels
  Pixels Expected = {};
};

void PrintTo(const HeapCase& c, std::ostream* out) { *out << c.Name; }

std::vector<HeapCase> HeapCases() {
  std::vector<HeapCase> cases;
  const std::string corrupt = Expected(formats::messages::kCorrupt, "TIFF");
  {
    // Separate planes, one strip each; the third plane's stream holds one
    // byte more than its plane. libtiff's libdeflate path wrote none of it.
    const Samples rgb = Pattern(64, 16, 3);
    auto tags = Header(64, 16, 3, COMPRESSION_ADOBE_DEFLATE);
    tags.push_back({TIFFTAG_PLANARCONFIG, {PLANARCONFIG_SEPARATE}});
    tags.push_back({TIFFTAG_ROWSPERSTRIP, {16}});
    Bytes last = Plane(rgb, 2);
    last.push_back(0x99);
    cases.push_back(
        {"SeparateDeflatePlaneOneByteLong",
         HandTiff(tags, {Zlib(Plane(rgb, 0)), Zlib(Plane(rgb, 1)), StoredZlib(last)}, false),
         "no failure", PixelsOf(rgb)});
  }
  {
    // Contiguous strips of one row, read a scanline at a time: a strip is a
    // scanline, which took the same libdeflate path.
    const Samples rgb = Pattern(8, 4, 3);
    auto tags = Header(8, 4, 3, COMPRESSION_ADOBE_DEFLATE);
    tags.push_back({TIFFTAG_ROWSPERSTRIP, {1}});
    std::vector<Bytes> strips;
    for (int y = 0; y < 4; ++y) {
      Bytes row = Interleaved(rgb, y);
      row.push_back(0x99);
      strips.push_back(StoredZlib(row));
    }
    cases.push_back({"DeflateOneRowStripsOneByteLong", HandTiff(tags, strips, false), "no failure",
                     PixelsOf(rgb)});
  }
  {
    // A JPEG strip half as wide as the picture: libtiff only warns, then
    // writes half of every row.
    auto tags = Header(64, 16, 1, COMPRESSION_JPEG);
    tags.push_back({TIFFTAG_ROWSPERSTRIP, {16}});
    cases.push_back({"JpegStripNarrowerThanThePicture",
                     HandTiff(tags, {EncodeJpeg(Pattern(32, 16, 1))}, false), corrupt});
  }
  {
    auto tags = Header(16, 16, 1, COMPRESSION_JPEG);
    tags.push_back({TIFFTAG_TILEWIDTH, {16}});
    tags.push_back({TIFFTAG_TILELENGTH, {16}});
    cases.push_back({"JpegTileShorterAndNarrowerThanItsPlace",
                     HandTiff(tags, {EncodeJpeg(Pattern(8, 8, 1))}, true), corrupt});
  }
  {
    // Seven all-white rows in Group 4 (a V0 code each, then EOFB). The fax
    // decoder writes one bit a pixel, so of rows of two samples it filled half.
    const Bytes g4 = {0xFE, 0x00, 0x20, 0x02};
    for (const std::uint32_t samples : {1u, 2u}) {
      auto tags = Header(19, 7, 1, COMPRESSION_CCITTFAX4);
      for (auto& tag : tags) {
        if (tag.Tag == TIFFTAG_BITSPERSAMPLE) tag.Values.assign(samples, 1);
        if (tag.Tag == TIFFTAG_PHOTOMETRIC) tag.Values = {PHOTOMETRIC_MINISWHITE};
        if (tag.Tag == TIFFTAG_SAMPLESPERPIXEL) tag.Values = {samples};
      }
      if (samples == 2) tags.push_back({TIFFTAG_EXTRASAMPLES, {EXTRASAMPLE_UNSPECIFIED}});
      tags.push_back({TIFFTAG_ROWSPERSTRIP, {7}});
      if (samples == 1) {
        cases.push_back({"FaxOneSampleAPixel", HandTiff(tags, {g4}, false), "no failure",
                         Pixels(19 * 7, 0xFFFFFF)});
      } else {
        cases.push_back({"FaxOfTwoSamplesAPixel", HandTiff(tags, {g4}, false), corrupt});
      }
    }
  }
  return cases;
}

struct Outcome {
  std::string Failure = "no failure";
  Pixels Frame;
};

Outcome ReadUnderFill(const Bytes& file, std::uint8_t fill) {
  testing_support::SetAllocationFill(fill);
  Outcome outcome;
  outcome.Failure = FailureOf(file);
  if (outcome.Failure == "no failure") outcome.Frame = Decode(file).Pixels;
  testing_support::StopAllocationFill();
  return outcome;
}

class TiffHeapTest : public testing::TestWithParam<HeapCase> {};

TEST_P(TiffHeapTest, TheSameOutcomeWhateverTheHeapHeld) {
  const HeapCase& c = GetParam();
  const Outcome zeros = ReadUnderFill(c.File, 0x00), pattern = ReadUnderFill(c.File, 0xA5);
  EXPECT_EQ(zeros.Failure, c.Outcome);
  EXPECT_EQ(pattern.Failure, c.Outcome);
  EXPECT_EQ(zeros.Frame, c.Expected);
  EXPECT_EQ(pattern.Frame, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Blocks, TiffHeapTest, testing::ValuesIn(HeapCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// The fuzz targets' findings of the same kind, kept in fuzz/regressions.
TEST(TiffReader, SavedFindingsEndInTheirOutcomeWhateverTheHeapHeld) {
  const std::string corrupt = Expected(formats::messages::kCorrupt, "TIFF");
  const std::pair<const char*, std::string> findings[] = {
      // Group 4 strips in a picture of two samples a pixel.
      {"tiff-fax-two-samples-a-pixel.tif", corrupt},
      // A JPEG tile of 16 x 16 in a place 84 wide.
      {"tiff-jpeg-tile-wider-than-its-stream.tif", corrupt},
      {"tiff-jpeg-strip-narrower-than-picture.tif", corrupt},
      {"tiff-separate-deflate-plane-one-byte-long.tif", "no failure"},
  };
  for (const auto& [name, outcome] : findings) {
    std::ifstream in(std::string(STEREO_FUZZ_REGRESSIONS) + "/" + name, std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(file.empty()) << name;
    const Outcome zeros = ReadUnderFill(file, 0x00), pattern = ReadUnderFill(file, 0xA5);
    EXPECT_EQ(zeros.Failure, outcome) << name;
    EXPECT_EQ(pattern.Failure, outcome) << name;
    EXPECT_EQ(zeros.Frame, pattern.Frame) << name;
  }
}

}  // namespace
}  // namespace formats_test

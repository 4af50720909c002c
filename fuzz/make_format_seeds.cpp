// Writes the seed corpora of the format readers' targets, one folder each:
// small files of every layout the readers know, written by the formats' own
// libraries through the tests' encoders. Usage: make_format_seeds OUT_DIR

#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "seed_files.h"
#include "support/format_encoders.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

using fuzz_seeds::Seed;

// Sides such as 19 x 11 are no multiple of the 8-pixel JPEG block, so the last column and row of
// blocks are only partly picture: 19 = 2 * 8 + 3 and 11 = 8 + 3.
std::vector<Seed> Jpegs() {
  std::vector<Seed> seeds;
  seeds.push_back({"baseline420.jpg", EncodeJpeg(Pattern(19, 11, 3))});
  seeds.push_back(
      {"baseline444.jpg", EncodeJpeg(Pattern(9, 7, 3), {.HSampling = 1, .VSampling = 1})});
  seeds.push_back({"progressive.jpg", EncodeJpeg(Pattern(19, 11, 3), {.Progressive = true})});
  seeds.push_back({"arithmetic.jpg", EncodeJpeg(Pattern(9, 7, 3), {.Arithmetic = true})});
  seeds.push_back({"grey.jpg", EncodeJpeg(Pattern(9, 7, 1))});
  seeds.push_back({"cmyk.jpg", EncodeJpeg(Pattern(9, 7, 4))});
  // Orientation 6 is a quarter turn, so the stored 9 x 7 picture is shown as 7 x 9; orientation 3
  // below is a half turn and keeps 9 x 7.
  seeds.push_back({"orientation6.jpg", EncodeJpeg(Pattern(9, 7, 3), {.Orientation = 6})});
  seeds.push_back({"orientation3.jpg", EncodeJpeg(Pattern(9, 7, 3), {.Orientation = 3})});
  return seeds;
}

std::vector<Seed> Pngs() {
  std::vector<Seed> seeds;
  // Four RGB entries: black, red, green and blue. Both palette seeds pass 4 as Pattern's last
  // argument to match; a longer or shorter palette needs that number changed too.
  const Bytes palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  seeds.push_back({"rgb8.png", EncodePng(Pattern(9, 7, 3), {})});
  // The last argument of Pattern goes with the bit depth: 65536 = 2^16 here, 2 = 2^1 for
  // grey1.png.
  seeds.push_back(
      {"rgba16.png", EncodePng(Pattern(9, 7, 4, 65536),
                               {.ColourType = PNG_COLOR_TYPE_RGB_ALPHA, .BitDepth = 16})});
  seeds.push_back({"grey1.png", EncodePng(Pattern(9, 7, 1, 2),
                                          {.ColourType = PNG_COLOR_TYPE_GRAY, .BitDepth = 1})});
  seeds.push_back(
      {"greyalpha8-interlaced.png",
       EncodePng(Pattern(9, 7, 2), {.ColourType = PNG_COLOR_TYPE_GRAY_ALPHA, .Interlaced = true})});
  // Two alpha values serve four colours: in PNG, palette entries beyond the end of the tRNS chunk
  // are opaque, so entries 2 and 3 take the default.
  seeds.push_back(
      {"palette2-trns.png", EncodePng(Pattern(9, 7, 1, 4), {.ColourType = PNG_COLOR_TYPE_PALETTE,
                                                            .BitDepth = 2,
                                                            .Palette = palette,
                                                            .PaletteAlpha = {0, 128}})});
  seeds.push_back(
      {"palette8-interlaced.png",
       EncodePng(Pattern(9, 7, 1, 4),
                 {.ColourType = PNG_COLOR_TYPE_PALETTE, .Interlaced = true, .Palette = palette})});
  // Orientation 8 is the quarter turn opposite to 6, and also swaps the sides to 7 x 9.
  seeds.push_back({"rgb8-orientation8.png", EncodePng(Pattern(9, 7, 3), {.Orientation = 8})});
  return seeds;
}

std::vector<Seed> Tiffs() {
  std::vector<Seed> seeds;
  const Samples rgb = Pattern(9, 7, 3);
  seeds.push_back({"rgb8.tif", EncodeTiff(rgb, {})});
  // Two rows per strip cut the 7 rows into four strips, the last holding a single row.
  seeds.push_back(
      {"rgb8-lzw.tif", EncodeTiff(rgb, {.Compression = COMPRESSION_LZW, .RowsPerStrip = 2})});
  seeds.push_back({"rgb16-deflate.tif",
                   EncodeTiff(Pattern(9, 7, 3, 65536),
                              {.BitsPerSample = 16, .Compression = COMPRESSION_ADOBE_DEFLATE})});
  // Separate planes store red, green and blue in strips of their own, so a row has to be gathered
  // from three places.
  seeds.push_back({"rgb8-packbits-separate.tif",
                   EncodeTiff(rgb, {.Compression = COMPRESSION_PACKBITS, .Separate = true})});
  seeds.push_back({"rgb8-deflate-separate.tif",
                   EncodeTiff(rgb, {.Compression = COMPRESSION_ADOBE_DEFLATE, .Separate = true})});
  // The 9 x 7 picture lies inside one 16 x 16 tile, whose remaining columns and rows are padding.
  seeds.push_back({"rgb8-tiles.tif", EncodeTiff(rgb, {.TileSize = 16})});
  // 19 x 17 needs 2 x 2 tiles of 16; the corner tile carries only 3 x 1 picture pixels. TIFF tile
  // sides must be multiples of 16.
  seeds.push_back({"grey8-jpeg-tiles.tif",
                   EncodeTiff(Pattern(19, 17, 1), {.Photometric = PHOTOMETRIC_MINISBLACK,
                                                   .Compression = COMPRESSION_JPEG,
                                                   .TileSize = 16})});
  // Nine 4-bit samples take 36 bits, so each row ends with half a byte of padding. In this
  // photometric 0 is white.
  seeds.push_back({"grey4-miniswhite.tif",
                   EncodeTiff(Pattern(9, 7, 1, 16),
                              {.Photometric = PHOTOMETRIC_MINISWHITE, .BitsPerSample = 4})});
  // A TIFF colour map holds 16-bit values, all reds first, then greens, then blues: 3 * 16 = 48
  // for 4-bit indices. The step 1361 keeps the largest, 47 * 1361 = 63967, within 16 bits.
  std::vector<std::uint16_t> map;
  for (int i = 0; i < 3 * 16; ++i) map.push_back(static_cast<std::uint16_t>(i * 1361));
  seeds.push_back(
      {"palette4.tif",
       EncodeTiff(Pattern(9, 7, 1, 16),
                  {.Photometric = PHOTOMETRIC_PALETTE, .BitsPerSample = 4, .Colormap = map})});
  // Strips of 16 rows split the 17 rows into 16 and 1. JPEG strips other than the last need a
  // height that is a multiple of the MCU height, which is 16 with 2 x 2 subsampling.
  seeds.push_back(
      {"ycbcr-jpeg.tif", EncodeTiff(Pattern(19, 17, 3), {.Photometric = PHOTOMETRIC_YCBCR,
                                                         .Compression = COMPRESSION_JPEG,
                                                         .RowsPerStrip = 16})});
  // Orientation 5 mirrors across the diagonal, so 9 x 7 is shown as 7 x 9.
  seeds.push_back({"rgb8-orientation5-pages.tif", EncodeTiff(rgb, {.Orientation = 5, .Pages = 2})});
  // The other codecs libtiff has: each decodes into the reader's blocks.
  for (const auto& [name, codec] :
       {std::pair{"rgb8-lzma.tif", COMPRESSION_LZMA}, std::pair{"rgb8-zstd.tif", COMPRESSION_ZSTD},
        std::pair{"rgb8-webp.tif", COMPRESSION_WEBP}, std::pair{"rgb8-lerc.tif", COMPRESSION_LERC},
        std::pair{"rgb8-pixarlog.tif", COMPRESSION_PIXARLOG}}) {
    seeds.push_back({name, EncodeTiff(rgb, {.Compression = codec, .RowsPerStrip = 4})});
  }
  // The CCITT fax codecs take 1-bit samples only, hence a two-level pattern apart from `rgb`. A
  // row of 19 bits fills 3 bytes with 5 bits left over.
  const Samples bilevel = Pattern(19, 7, 1, 2);
  for (const auto& [name, codec] : {std::pair{"grey1-g3.tif", COMPRESSION_CCITTFAX3},
                                    std::pair{"grey1-g4.tif", COMPRESSION_CCITTFAX4}}) {
    seeds.push_back({name, EncodeTiff(bilevel, {.Photometric = PHOTOMETRIC_MINISWHITE,
                                                .BitsPerSample = 1,
                                                .Compression = codec,
                                                .RowsPerStrip = 7})});
  }
  return seeds;
}

std::vector<Seed> Webps() {
  const Samples rgba = Pattern(9, 7, 4);
  // The Exif seed is built in two steps: the picture is encoded first, then WithWebpExif adds the
  // orientation to the finished file.
  return {{"lossy.webp", EncodeWebp(rgba, false)},
          {"lossless.webp", EncodeWebp(rgba, true)},
          {"animated.webp", EncodeAnimatedWebp(rgba)},
          {"lossless-orientation6.webp", WithWebpExif(EncodeWebp(rgba, true), ExifTiffBytes(6))}};
}

}  // namespace

// Each format gets a folder of its own under the output folder, and all four share the same write
// options. Without an output folder nothing is written and the exit code is 2.
int main(int argc, char** argv) {
  const auto out = fuzz_seeds::OutDir(argc, argv);
  if (!out) return 2;
  const fuzz_seeds::WriteOptions withCuts{.CutCopies = true};
  fuzz_seeds::WriteSeeds(*out / "fuzz_jpeg", Jpegs(), withCuts);
  fuzz_seeds::WriteSeeds(*out / "fuzz_png", Pngs(), withCuts);
  fuzz_seeds::WriteSeeds(*out / "fuzz_tiff", Tiffs(), withCuts);
  fuzz_seeds::WriteSeeds(*out / "fuzz_webp", Webps(), withCuts);
  return 0;
}

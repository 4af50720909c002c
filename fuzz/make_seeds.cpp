// Writes the seed corpora of the fuzz targets into one folder per target:
// a few dozen small files, one for each layout the readers know, made by the
// same builder the tests use. Usage: make_seeds OUT_DIR

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "seed_files.h"
#include "support/bmp_builder.h"
#include "support/metafile_builder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BmpLayout;
using testing_support::BuildBmp;
using testing_support::IndexRows;
using testing_support::PixelRows;
using testing_support::PutU16;
using testing_support::PutU32;
using Bytes = std::vector<std::uint8_t>;

using fuzz_seeds::Seed;

// Entry i holds i * 0x3B from bit 16 up, i * 0x11 from bit 8 up and 255 - i at the bottom, so
// entry 1 is 0x003B11FE. The products are not cut to a byte: from entry 5 on the first one spills
// into the top byte, which leaves the fourth byte of an entry filled too.
std::vector<std::uint32_t> Palette(int entries) {
  std::vector<std::uint32_t> palette;
  for (int i = 0; i < entries; ++i) {
    palette.push_back(static_cast<std::uint32_t>((i * 0x3B) << 16 | (i * 0x11) << 8 | (255 - i)));
  }
  return palette;
}

// Every index stays below modulo, which must not be zero. With 16 the row starts 3, 10, 1, 8; with
// 7 the factor cancels out and each index is 3.
std::vector<std::uint8_t> Indices(int count, int modulo) {
  std::vector<std::uint8_t> indices;
  for (int i = 0; i < count; ++i)
    indices.push_back(static_cast<std::uint8_t>((i * 7 + 3) % modulo));
  return indices;
}

// The top byte starts at 0x80, so 32-bit pixels carry a fourth byte that is neither 0 nor 0xFF,
// and a reader that drops or forces it shows.
std::vector<std::uint32_t> Colours(int count) {
  std::vector<std::uint32_t> colours;
  for (int i = 0; i < count; ++i)
    colours.push_back(0x80000000u + static_cast<std::uint32_t>(i) * 0x0B1D2F);
  return colours;
}

// A negative height asks for top-down rows; the pixel count takes its absolute value. The indices
// are drawn modulo paletteEntries, so a short palette still has an entry for each pixel.
Bytes Indexed(int bitCount, int width, int height, int paletteEntries,
              std::uint32_t headerSize = 40) {
  BmpLayout layout;
  layout.HeaderSize = headerSize;
  layout.BitCount = static_cast<std::uint16_t>(bitCount);
  layout.Width = width;
  layout.Height = height;
  layout.Palette = Palette(paletteEntries);
  // The count is stated only where the palette is shorter than the bit depth allows: 3 entries at
  // 4 bits give 3, while 16 leave the field alone. The 12-byte core header has no such field.
  if (paletteEntries != (1 << bitCount) && headerSize != 12) layout.ClrUsed = paletteEntries;
  layout.PixelData =
      IndexRows(bitCount, width, height, Indices(width * std::abs(height), paletteEntries));
  return BuildBmp(layout);
}

Bytes Direct(int bitCount, int width, int height, std::uint32_t headerSize = 40) {
  BmpLayout layout;
  layout.HeaderSize = headerSize;
  layout.BitCount = static_cast<std::uint16_t>(bitCount);
  layout.Width = width;
  layout.Height = height;
  layout.XPelsPerMeter = 2835;
  layout.YPelsPerMeter = 2835;
  layout.PixelData = PixelRows(bitCount, width, height, Colours(width * std::abs(height)));
  return BuildBmp(layout);
}

// Compression 3 is BI_BITFIELDS, where the masks say which bits hold red, green, blue and, as a
// fourth one, alpha. Pixel values are the same as in Direct, so the masks alone change their
// meaning.
Bytes WithMasks(int bitCount, int width, int height, std::vector<std::uint32_t> masks,
                std::uint32_t headerSize = 40) {
  BmpLayout layout;
  layout.HeaderSize = headerSize;
  layout.BitCount = static_cast<std::uint16_t>(bitCount);
  layout.Compression = 3;
  layout.Width = width;
  layout.Height = height;
  layout.Masks = std::move(masks);
  layout.PixelData = PixelRows(bitCount, width, height, Colours(width * std::abs(height)));
  return BuildBmp(layout);
}

// The data is an already encoded stream, written out by hand in Bitmaps, so it may break the rules
// of the encoding. Compression 1 is RLE8 and 2 is RLE4.
Bytes Rle(int bitCount, int width, int height, Bytes data) {
  BmpLayout layout;
  layout.BitCount = static_cast<std::uint16_t>(bitCount);
  layout.Compression = bitCount == 8 ? 1 : 2;
  layout.Width = width;
  layout.Height = height;
  layout.Palette = Palette(bitCount == 8 ? 9 : 16);
  layout.ClrUsed = bitCount == 8 ? 9 : 0;
  // Taken before the move below, which would leave data without its size.
  layout.SizeImage = static_cast<std::uint32_t>(data.size());
  layout.PixelData = std::move(data);
  return BuildBmp(layout);
}

// For shortening only: a keep beyond the size would pad with zeros instead. A 4x4 24-bit file cut
// to 54 + 20 bytes keeps both headers, one 12-byte row and 8 bytes of the next.
Bytes Cut(Bytes bytes, std::size_t keep) {
  bytes.resize(keep);
  return bytes;
}

std::vector<Seed> Bitmaps() {
  std::vector<Seed> seeds = {
      {"empty.bmp", {}},
      {"pal1-13x3.bmp", Indexed(1, 13, 3, 2)},
      {"pal4-7x3.bmp", Indexed(4, 7, 3, 16)},
      {"pal4-clrused3.bmp", Indexed(4, 5, 2, 3)},
      {"pal8-5x4.bmp", Indexed(8, 5, 4, 256)},
      {"pal8-topdown.bmp", Indexed(8, 3, -3, 20)},
      {"pal8-clrused1.bmp", Indexed(8, 2, 2, 1)},
      {"rgb16-555.bmp", Direct(16, 3, 2)},
      {"rgb24-3x3.bmp", Direct(24, 3, 3)},
      {"rgb24-topdown.bmp", Direct(24, 2, -3)},
      {"rgb32-4x2.bmp", Direct(32, 4, 2)},
      {"rgb32-topdown.bmp", Direct(32, 3, -2)},
      {"rgb16-565.bmp", WithMasks(16, 3, 2, {0xF800, 0x07E0, 0x001F})},
      {"rgb16-444.bmp", WithMasks(16, 5, 1, {0x0F00, 0x00F0, 0x000F})},
      {"rgb32-bitfields.bmp", WithMasks(32, 2, 2, {0xFF0000, 0xFF00, 0xFF})},
      {"rgb32-10bit.bmp", WithMasks(32, 2, 2, {0x3FF00000, 0x000FFC00, 0x000003FF})},
      {"os2-pal1.bmp", Indexed(1, 9, 2, 2, 12)},
      {"os2-pal4.bmp", Indexed(4, 3, 2, 16, 12)},
      {"os2-pal8.bmp", Indexed(8, 3, 2, 256, 12)},
      {"os2-rgb24.bmp", Direct(24, 3, 2, 12)},
      {"os2v2-pal8.bmp", Indexed(8, 3, 2, 7, 64)},
      {"v3-alpha.bmp", WithMasks(32, 2, 2, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 56)},
      {"v4-rgb16-565.bmp", WithMasks(16, 3, 2, {0xF800, 0x07E0, 0x001F}, 108)},
      {"v4-rgb32.bmp", Direct(32, 2, 2, 108)},
      {"v5-rgb24.bmp", Direct(24, 3, 2, 124)},
      {"v5-bitfields.bmp", WithMasks(32, 2, -2, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 124)},
      {"rle8.bmp", Rle(8, 8, 4, {3, 1, 0, 3, 2, 3, 4, 0, 2, 5, 0, 0,  // run, odd absolute, run, eol
                                 0, 2, 2, 1, 4, 6, 0, 0,              // delta, run, eol
                                 8, 7, 0, 0, 0, 1})},                 // run, eol, end of bitmap
      {"rle8-no-end.bmp", Rle(8, 4, 3, {4, 1, 0, 0, 4, 2, 0, 0, 2, 3})},
      {"rle8-delta-out.bmp", Rle(8, 4, 2, {2, 1, 0, 2, 200, 200, 4, 2, 0, 1})},
      {"rle8-run-too-long.bmp", Rle(8, 3, 2, {255, 4, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 1})},
      {"rle4.bmp",
       Rle(4, 8, 3, {8, 0x12, 0,    0,                                // alternating run, eol
                     0, 5,    0x34, 0x56, 0x70, 0, 3, 0x89,           // absolute of 5, run
                     0, 0,    0,    2,    1,    1, 3, 0xAB, 0, 1})},  // eol, delta, run, end
      {"truncated-pixels.bmp", Cut(Direct(24, 4, 4), 54 + 20)},
      {"truncated-palette.bmp", Cut(Indexed(8, 2, 2, 256), 54 + 100)},
      {"truncated-info.bmp", Cut(Direct(24, 2, 2), 30)},
  };
  // The stated image size is 4 bytes, but a row of three 24-bit pixels takes 9, padded to 12.
  BmpLayout small;
  small.SizeImage = 4;
  small.Width = 3;
  small.PixelData = PixelRows(24, 3, 1, Colours(3));
  seeds.push_back({"sizeimage-short.bmp", BuildBmp(small)});
  // Bytes between palette and pixels mean that the end of the palette no longer tells where the
  // pixels begin.
  BmpLayout gap;
  gap.BitCount = 8;
  gap.Width = 2;
  gap.Palette = Palette(4);
  gap.ClrUsed = 4;
  gap.Gap = 6;
  gap.PixelData = IndexRows(8, 2, 1, {1, 3});
  seeds.push_back({"gap-before-pixels.bmp", BuildBmp(gap)});
  // The format wants exactly one plane, so this header is wrong in that field alone.
  BmpLayout planes;
  planes.Planes = 2;
  planes.PixelData = {1, 2, 3, 0};
  seeds.push_back({"planes2.bmp", BuildBmp(planes)});
  // Two bits a pixel is not one of the depths 1, 4, 8, 16, 24 and 32. In 0x40 the first pixel
  // would be index 1 and the other three 0.
  BmpLayout twoBits;
  twoBits.BitCount = 2;
  twoBits.Palette = Palette(4);
  twoBits.PixelData = {0x40, 0, 0, 0};
  seeds.push_back({"bitcount2.bmp", BuildBmp(twoBits)});
  return seeds;
}

// An icon directory followed by one small 32-bit image for its entries.
Bytes Icon(std::uint16_t type, std::vector<std::uint8_t> sizes) {
  Bytes b = testing_support::BuildIcon(type, sizes);
  // An image inside an icon has no 14-byte file header, so the insert below skips it. One image is
  // added however many sizes are given, even for an empty directory.
  Bytes body = Cut(Direct(32, 1, 1), 14 + 40 + 4);
  b.insert(b.end(), body.begin() + 14, body.end());
  return b;
}

std::vector<Seed> Icons() {
  // In a directory entry a size byte of 0 stands for 256, which the second image uses. Cutting to
  // 6 bytes leaves the header, which still announces an entry, and nothing after it.
  return {{"one-16.ico", Icon(1, {16})},
          {"cursor-type0.ico", Icon(0, {32})},
          {"two-images.ico", Icon(1, {48, 0})},
          {"no-images.ico", Icon(1, {})},
          {"header-only.ico", Cut(Icon(1, {16}), 6)}};
}

std::vector<Seed> Metafiles() {
  // EMR_SETBKMODE (18) with its one argument; META_SETBKMODE (0x0102) likewise.
  Bytes emfRecord;
  // The size field of an enhanced record counts bytes: three 32-bit values make 12.
  for (std::uint32_t v : {18u, 12u, 1u}) PutU32(emfRecord, v);
  Bytes wmfRecord;
  // Here the size counts 16-bit words: two for itself, one for the function and one for the
  // argument make 4.
  PutU32(wmfRecord, 4);
  PutU16(wmfRecord, 0x0102);
  PutU16(wmfRecord, 1);
  return {{"minimal.emf", testing_support::BuildEmf({})},
          {"one-record.emf", testing_support::BuildEmf(emfRecord)},
          {"minimal.wmf", testing_support::BuildPlaceableWmf({})},
          {"one-record.wmf", testing_support::BuildPlaceableWmf(wmfRecord)},
          {"cut.emf", Cut(testing_support::BuildEmf(emfRecord), 104)}};
}

// fuzz_colour: a selector (scheme, and film when 0x80 is set), the width and
// height less one, then a noise pattern the picture repeats.
Seed ColourSeed(const char* name, std::uint8_t selector, int width, int height) {
  // The width takes 15 bits, low byte first: 28000 is stored as 27999, that is 0x5F then 0x6D. The
  // height has one byte, so 256 is the most it can state.
  Bytes seed{selector, static_cast<std::uint8_t>((width - 1) & 0xFF),
             static_cast<std::uint8_t>((width - 1) >> 8 & 0x7F),
             static_cast<std::uint8_t>(height - 1)};
  // A fixed start and unsigned wrap-around give the same bytes on every run and platform. Bits 16
  // to 23 are taken because the lowest bits of such a generator repeat after a few steps.
  std::uint32_t state = 12345;
  for (int i = 0; i < 3 * 211; ++i) {
    state = state * 1103515245u + 12345u;
    seed.push_back(static_cast<std::uint8_t>(state >> 16));
  }
  return {name, seed};
}

std::vector<Seed> ColourPictures() {
  return {ColourSeed("red-cyan-160x120", 0, 160, 120),
          ColourSeed("amber-blue-film-96x64", 0x80 | 4, 96, 64),
          ColourSeed("long-strip", 2, 28000, 18), ColourSeed("one-column-film", 0x80, 1, 256)};
}

// With a selector, even the empty bitmap becomes a one-byte file, which gets past the picture
// target's check for no input and loads an empty file. The default of -1 adds nothing.
void Write(const fs::path& folder, const std::vector<Seed>& seeds, int selector = -1) {
  fuzz_seeds::WriteSeeds(folder, seeds, {.Selector = selector});
}

}  // namespace

int main(int argc, char** argv) {
  const auto dir = fuzz_seeds::OutDir(argc, argv);
  if (!dir) return 2;
  const fs::path& out = *dir;
  // Built once, because the same lists feed several targets, some with a selector byte and some
  // without.
  const std::vector<Seed> bitmaps = Bitmaps(), icons = Icons(), metafiles = Metafiles();
  Write(out / "fuzz_bitmap", bitmaps);
  Write(out / "fuzz_split", bitmaps);
  Write(out / "fuzz_stream_split", bitmaps);
  Write(out / "fuzz_icon", icons);
  Write(out / "fuzz_metafile", metafiles);
  // fuzz_picture takes the extension from its first byte: 0 bmp, 1 ico, 2 emf, 3 wmf.
  Write(out / "fuzz_picture" / "bmp", bitmaps, 0);
  Write(out / "fuzz_picture" / "ico", icons, 1);
  // The whole metafile list goes under both extensions, so each name also meets contents of the
  // other format.
  Write(out / "fuzz_picture" / "emf", metafiles, 2);
  Write(out / "fuzz_picture" / "wmf", metafiles, 3);
  Write(out / "fuzz_colour", ColourPictures());
  // fuzz_cli_list: the first byte's lowest bit chooses NUL separation.
  const auto text = [](const std::string& list) { return Bytes(list.begin(), list.end()); };
  // The second NUL is spelt with three octal digits so that the 2 after it stays a character. The
  // array's size is passed on below, less the closing NUL, since a plain C string would end at the
  // first NUL inside. The leading 1 sets the lowest bit, while the other list's leading newline,
  // 0x0A, leaves it clear.
  constexpr char kNulList[] = "\1new\nline.bmp\0\0002/3";
  Write(out / "fuzz_cli_list", {{"lines", text("\na b.bmp\n\n1/4\nDatei x kann nicht\n")},
                                {"nul", text(std::string(kNulList, sizeof kNulList - 1))}});
  return 0;
}

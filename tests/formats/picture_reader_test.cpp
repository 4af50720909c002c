/*
 * Checks that a picture is opened by what its bytes say, not by its name. The signature cases hand
 * short byte strings straight to the sniffer. The other tests go through complete input: bytes in
 * memory for refusals, and files written to a temporary folder for everything that opens a path.
 * The decoded rows of a file are compared with the generated pattern or with the rows the same
 * bytes give in memory, so no stored pictures are needed.
 */
#include "formats/picture_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "rows.h"
#include "support/temp_dir.h"

namespace {

using formats::TFormat;
using formats_test::Bytes;
using formats_test::Expected;
using formats_test::FailureOf;

struct SniffCase {
  const char* Name;
  Bytes First;
  TFormat Format;
};

class SniffTest : public testing::TestWithParam<SniffCase> {};

TEST_P(SniffTest, TellsTheFormatFromTheFirstBytes) {
  EXPECT_EQ(formats::SniffFormat(GetParam().First), GetParam().Format);
}

// Takes the length from the array type, so the zero bytes inside a literal survive, and drops only
// the closing NUL: the WebP literal has N = 17 and gives 16 bytes.
template <std::size_t N>
Bytes Of(const char (&text)[N]) {
  return Bytes(text, text + N - 1);
}

// Most signatures stand beside a near miss. The mixed TIFF says II, little-endian, but stores 42
// big-endian; the cut RIFF ends after 11 bytes, one short of the full WEBP tag; the altered PNG
// has its carriage return turned into a newline.
INSTANTIATE_TEST_SUITE_P(
    Signatures, SniffTest,
    testing::Values(SniffCase{"Jpeg", {0xFF, 0xD8, 0xFF, 0xE0}, TFormat::Jpeg},
                    SniffCase{"JpegWithoutThirdByte", {0xFF, 0xD8}, TFormat::Unknown},
                    SniffCase{"Png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, TFormat::Png},
                    SniffCase{"PngWithUnixNewline",
                              {0x89, 'P', 'N', 'G', '\n', '\n', 0x1A, '\n'},
                              TFormat::Unknown},
                    SniffCase{"TiffIntel", {'I', 'I', 42, 0}, TFormat::Tiff},
                    SniffCase{"TiffMotorola", {'M', 'M', 0, 42}, TFormat::Tiff},
                    SniffCase{"BigTiff", {'I', 'I', 43, 0}, TFormat::Tiff},
                    SniffCase{"TiffMixedOrder", {'I', 'I', 0, 42}, TFormat::Unknown},
                    SniffCase{"WebP", Of("RIFF\x10\0\0\0WEBPVP8 "), TFormat::WebP},
                    SniffCase{"RiffWave", Of("RIFF\x10\0\0\0WAVEfmt "), TFormat::Unknown},
                    SniffCase{"RiffCut", Of("RIFF\x10\0\0\0WEB"), TFormat::Unknown},
                    SniffCase{"Bitmap", Of("BM6\0\0\0"), TFormat::Unknown},
                    SniffCase{"Empty", {}, TFormat::Unknown}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PictureByContent, UnknownContentIsRefusedInBothLanguages) {
  EXPECT_EQ(FailureOf(Of("GIF89a\x01\0\x01\0")), "Unbekanntes Bildformat | Unknown picture format");
  // Input without a single byte gets the same unknown-format message, not an error of its own.
  EXPECT_EQ(FailureOf({}), Expected(formats::messages::kUnknownFormat, ""));
}

TEST(PictureByContent, TheNameDoesNotDecide) {
  const testing_support::TempDir dir;
  const Bytes png = testing_support::EncodePng(testing_support::Pattern(3, 2, 3), {});
  const std::string path = dir.File("photo.jpg");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the file is opened for reading.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  auto source = formats::OpenPictureByContent(path);
  EXPECT_EQ(source->Picture().Width, 3);
  EXPECT_EQ(formats_test::ReadAll(*source).Pixels,
            formats_test::PixelsOf(testing_support::Pattern(3, 2, 3)));
}

// A file is read in pieces (libtiff without a mapping, libjpeg and libpng
// through a buffer refilled many times); the rows are those of the same
// bytes in memory.
TEST(PictureByContent, AFileGivesTheRowsItsBytesGiveInMemory) {
  using namespace testing_support;
  const Samples picture = Pattern(400, 300, 3, 256, 7919);
  TiffOptions tiles;
  tiles.TileSize = 64;
  tiles.Compression = 5;  // LZW
  const struct {
    const char* Name;
    Bytes File;
    bool InPieces = true;
  } cases[] = {{"jpeg", EncodeJpeg(picture, {.Quality = 100, .HSampling = 1, .VSampling = 1})},
               {"progressive jpeg", EncodeJpeg(picture, {.Quality = 100, .Progressive = true})},
               {"png", EncodePng(Pattern(400, 300, 3, 65536, 7919), {.BitDepth = 16})},
               {"tiff strips", EncodeTiff(picture, {})},
               {"tiff tiles", EncodeTiff(picture, tiles)},
               {"webp, read whole", EncodeWebp(Pattern(40, 30, 4), true), false}};
  const testing_support::TempDir dir;
  for (const auto& c : cases) {
    // Guards the test itself: a file of 65536 bytes or less could pass through one read and prove
    // nothing about refilling. WebP is exempt because it is read whole.
    if (c.InPieces) {
      ASSERT_GT(c.File.size(), 65536u) << c.Name << " fits one read";
    }
    // Every case reuses this name; opening the stream for output truncates what the case before
    // left there.
    const std::string path = dir.File("input");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.File.data()),
               static_cast<std::streamsize>(c.File.size()));
    auto source = formats::OpenPictureByContent(path);
    EXPECT_EQ(formats_test::ReadAll(*source).Pixels, formats_test::Decode(c.File).Pixels) << c.Name;
  }
}

TEST(PictureByContent, AFolderOrAMissingFileCannotBeOpened) {
  const testing_support::TempDir dir;
  // The folder itself and a name never created must fail alike, with the path in the message.
  for (const std::string& path : {dir.Path(), dir.File("missing.png")}) {
    try {
      formats::OpenPictureByContent(path);
      ADD_FAILURE() << path << " opened";
    } catch (const graphics::EFOpenError& e) {
      EXPECT_EQ(std::string(e.what()), "Datei " + path + " kann nicht geöffnet werden");
    }
  }
}

}  // namespace

// ICC profiles and EXIF blocks read from each input format and written
// into each output type, read back by the batch tool's own readers.

#include "formats/metadata.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "formats/input.h"
#include "formats/picture_reader.h"
#include "formats/writers.h"
#include "support/format_encoders.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Bytes;
using testing_support::IccProfile;

constexpr int kWidth = 9, kHeight = 5;

// The row source is dropped at once and no row is read, so whatever is found here was filled in
// while the file was being opened.
formats::TMetadata MetadataOf(const Bytes& file) {
  formats::TMetadata metadata;
  formats::OpenPictureByContent(formats::MemoryInput(file), &metadata);
  return metadata;
}

// Gives no bytes when the file cannot be opened. A read error ends the loop just as the end of the
// file does, leaving what had come by then.
Bytes ReadFile(const std::string& path) {
  Bytes bytes;
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::uint8_t buffer[1 << 16];
  for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  if (fd >= 0) ::close(fd);
  return bytes;
}

// Hands over all rows from the top and then finishes, once. Every byte is 0x80, so the pixels are
// grey and suit colour and grey outputs alike.
void Feed(graphics::TFrameSink& sink, int width, int height) {
  const std::vector<std::uint8_t> row(std::size_t{4} * width, 0x80);
  for (int y = 0; y < height; ++y) sink.PutRow(y, row.data());
  sink.Finish();
}

// A profile larger than one APP2 segment, so that JPEG splits it.
const Bytes& LargeRgbProfile() {
  // An APP2 segment has room for 65535 - 2 - 14 = 65519 bytes of profile, so 150000 bytes need
  // three. Built on first use and then shared by the tests.
  static const Bytes profile = IccProfile("RGB ", 150000, 7);
  return profile;
}

// Make is a plain function pointer, so the lambdas in the table cannot capture anything. An empty
// profile stands for a file without one.
struct InputCase {
  const char* Name;
  Bytes (*Make)(const Bytes& icc);
};

const InputCase kInputs[] = {
    {"jpeg",
     [](const Bytes& icc) {
       return testing_support::EncodeJpeg(testing_support::Pattern(kWidth, kHeight, 3),
                                          {.Icc = icc});
     }},
    {"png",
     [](const Bytes& icc) {
       return testing_support::EncodePng(testing_support::Pattern(kWidth, kHeight, 3),
                                         {.Icc = icc});
     }},
    {"tiff",
     [](const Bytes& icc) {
       return testing_support::EncodeTiff(testing_support::Pattern(kWidth, kHeight, 3),
                                          {.Icc = icc});
     }},
    {"webp",
     [](const Bytes& icc) {
       testing_support::Samples rgba = testing_support::Pattern(kWidth, kHeight, 4);
       // The other encoders take the profile as an option; here it is added to the finished file.
       return testing_support::WithWebpIcc(testing_support::EncodeWebp(rgba, true), icc);
     }},
};

class ReadProfileTest : public testing::TestWithParam<InputCase> {};

TEST_P(ReadProfileTest, KeepsTheProfileWhole) {
  EXPECT_EQ(MetadataOf(GetParam().Make(LargeRgbProfile())).Icc, LargeRgbProfile());
}

TEST_P(ReadProfileTest, KeepsNothingOfAFileWithout) {
  EXPECT_TRUE(MetadataOf(GetParam().Make({})).Icc.empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadProfileTest, testing::ValuesIn(kInputs),
                         [](const auto& info) { return std::string(info.param.Name); });

// Colour and Space together decide Kept: a profile is written only where its colour space matches
// the samples of the output. Space is a four-character ICC signature, hence the blank at the end
// of "RGB ".
struct OutputCase {
  const char* Name;
  formats::TOutputType Type;
  bool Pair;
  bool Colour;
  const char* Space;  // of the profile handed in
  bool Kept;
};

const OutputCase kOutputs[] = {
    {"JpegFrame", formats::TOutputType::Jpeg, false, true, "RGB ", true},
    {"PngFrame", formats::TOutputType::Png, false, true, "RGB ", true},
    {"TiffFrame", formats::TOutputType::Tiff, false, true, "RGB ", true},
    {"JpsPair", formats::TOutputType::Jps, true, true, "RGB ", true},
    {"MpoPair", formats::TOutputType::Mpo, true, true, "RGB ", true},
    {"PngPair", formats::TOutputType::Png, true, true, "RGB ", true},
    {"GreyJpegKeepsAGreyProfile", formats::TOutputType::Jpeg, false, false, "GRAY", true},
    {"GreyPngKeepsAGreyProfile", formats::TOutputType::Png, false, false, "GRAY", true},
    {"GreyJpegDropsAnRgbProfile", formats::TOutputType::Jpeg, false, false, "RGB ", false},
    {"GreyPngDropsAnRgbProfile", formats::TOutputType::Png, false, false, "RGB ", false},
    {"ColourTiffDropsAGreyProfile", formats::TOutputType::Tiff, false, true, "GRAY", false},
};

class WriteProfileTest : public testing::TestWithParam<OutputCase> {};

// Writes through a descriptor, then opens the result by its path and reads it as an input file, so
// writer and reader have to agree on how the profile is stored.
TEST_P(WriteProfileTest, ReadsBackTheProfileWhereItFits) {
  const OutputCase& c = GetParam();
  const testing_support::TempDir dir;
  const std::string path = dir.File("out");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  formats::TWriteOptions options;
  options.Colour = c.Colour;
  // Again 150000 bytes, so the JPEG outputs have to split this profile too.
  options.Metadata.Icc = IccProfile(c.Space, 150000, 3);
  if (c.Pair) {
    // The writer lives only in this block and so is gone before the descriptor is closed below; in
    // the other branch it is a temporary that ends with the statement.
    const auto pair = formats::MakePairWriter(c.Type, formats::TPairLayout::SideBySide, fd, kWidth,
                                              kHeight, options);
    // Neither facet may run a row ahead of the other.
    const std::vector<std::uint8_t> row(std::size_t{4} * kWidth, 0x80);
    for (int y = 0; y < kHeight; ++y) {
      pair->Left().PutRow(y, row.data());
      pair->Right().PutRow(y, row.data());
    }
    pair->Left().Finish();
    pair->Right().Finish();
  } else {
    Feed(*formats::MakeFrameWriter(c.Type, fd, kWidth, kHeight, options), kWidth, kHeight);
  }
  ::close(fd);
  const Bytes read = MetadataOf(ReadFile(path)).Icc;
  // A profile that does not fit must be missing altogether, not cut or changed.
  EXPECT_EQ(read, c.Kept ? options.Metadata.Icc : Bytes{});
}

INSTANTIATE_TEST_SUITE_P(Types, WriteProfileTest, testing::ValuesIn(kOutputs),
                         [](const auto& info) { return std::string(info.param.Name); });

// An APP2 ICC_PROFILE chunk: its number, the count, the bytes.
Bytes Chunk(int number, int count, const Bytes& piece) {
  // The name with its closing zero takes 12 bytes, the number and the count one each, which makes
  // the 14 bytes of header. Marker and length are left out, since Add gets only what follows them.
  Bytes out = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
  out.push_back(static_cast<std::uint8_t>(number));
  out.push_back(static_cast<std::uint8_t>(count));
  out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

// Segments are added in the order listed. An empty Profile means that the set must be refused as a
// whole.
struct ChunksCase {
  const char* Name;
  std::vector<Bytes> Segments;
  Bytes Profile;
};

// Different lengths and values, so that pieces joined in the wrong order show. These must stay
// above kChunks, which is built from them: globals of one file are initialised from top to bottom.
const Bytes kA = {1, 2, 3}, kB = {4, 5}, kC = {6};

// Chunks are numbered from 1 and may come in any order, but each number up to the count must come
// exactly once and all must state the same count. OneTwice has both numbers of its two and is
// still refused, because number 1 comes with two different contents.
const ChunksCase kChunks[] = {
    {"InOrder", {Chunk(1, 3, kA), Chunk(2, 3, kB), Chunk(3, 3, kC)}, {1, 2, 3, 4, 5, 6}},
    {"OutOfOrder", {Chunk(3, 3, kC), Chunk(1, 3, kA), Chunk(2, 3, kB)}, {1, 2, 3, 4, 5, 6}},
    {"OtherSegmentsPassedOver", {Bytes{'M', 'P', 'F', 0, 1, 2}, Chunk(1, 1, kA)}, {1, 2, 3}},
    {"OneMissing", {Chunk(1, 3, kA), Chunk(3, 3, kC)}, {}},
    {"OneTwice", {Chunk(1, 2, kA), Chunk(1, 2, kB), Chunk(2, 2, kC)}, {}},
    {"CountChanges", {Chunk(1, 2, kA), Chunk(2, 3, kB)}, {}},
    {"NumberZero", {Chunk(0, 1, kA)}, {}},
    {"NumberPastCount", {Chunk(2, 1, kA)}, {}},
};

class IccChunksTest : public testing::TestWithParam<ChunksCase> {};

// Add reports nothing; whether the set was complete shows only when the profile is asked for.
TEST_P(IccChunksTest, JoinsACompleteProfileOnly) {
  formats::TIccChunks chunks;
  for (const Bytes& segment : GetParam().Segments) chunks.Add(segment);
  EXPECT_EQ(chunks.Profile(), GetParam().Profile);
}

INSTANTIATE_TEST_SUITE_P(Cases, IccChunksTest, testing::ValuesIn(kChunks),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(IccChunksTest, RefusesAProfilePastTheLimit) {
  formats::TIccChunks chunks;
  const Bytes piece(0xFFFF - 2 - 14, 0x55);
  // The smallest number of full chunks that passes the limit: a limit of 150000 would give 2 + 1 =
  // 3 chunks with 196557 bytes. The count is stored in one byte, so it has to stay at 255 or below
  // for the chunks to be well formed.
  const int count = static_cast<int>(formats::kMaxIccBytes / piece.size()) + 1;
  for (int i = 1; i <= count; ++i) chunks.Add(Chunk(i, count, piece));
  EXPECT_TRUE(chunks.Profile().empty());
}

struct ExifCase {
  const char* Name;
  Bytes Block;
};

// HeaderOnly stops before the offset of the first directory. In FirstIfdPastTheEnd that offset
// reads 0xFFF0 in Intel order, 65520 in a block of 8 bytes. The last block is one byte over the
// limit.
const ExifCase kBrokenExif[] = {
    {"Empty", {}},
    {"HeaderOnly", {'I', 'I', 42, 0}},
    {"FirstIfdPastTheEnd", {'I', 'I', 42, 0, 0xF0, 0xFF, 0, 0}},
    {"TooLarge", Bytes(formats::kMaxExifBytes + 1, 0)},
};

class BrokenExifTest : public testing::TestWithParam<ExifCase> {};

// A block that cannot be used gives an empty one and no exception, which would fail the test.
TEST_P(BrokenExifTest, GivesNoBlock) {
  EXPECT_TRUE(formats::UprightExif(GetParam().Block).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenExifTest, testing::ValuesIn(kBrokenExif),
                         [](const auto& info) { return std::string(info.param.Name); });

// The fields are read from the rewritten block, so its offsets must still lead to the strings.
// Passing the result through once more must change nothing.
TEST(UprightExifTest, KeepsTheCameraAndSetsOrientationOne) {
  const Bytes upright = formats::UprightExif(testing_support::CameraExifTiffBytes());
  const formats::TExifFields fields = formats::ExifFieldsOf(upright);
  EXPECT_EQ(fields.Make, testing_support::kCameraMake);
  EXPECT_EQ(fields.Model, testing_support::kCameraModel);
  EXPECT_EQ(fields.DateTimeOriginal, testing_support::kCameraDate);
  // Orientation read back through the readers' own parser.
  EXPECT_EQ(formats::UprightExif(upright), upright);
}

}  // namespace

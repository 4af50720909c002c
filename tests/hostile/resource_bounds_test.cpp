// Files that claim far more than they hold. Each must end in its outcome
// while holding no more memory than the picture it really gives (plus the
// readers' small fixed buffers): the claim itself never decides a block.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "graphics/bmp_format.h"
#include "graphics/exceptions.h"
#include "graphics/picture.h"
#include "support/bmp_builder.h"
#include "support/metafile_builder.h"

namespace {

namespace bmp = graphics::bmp_format;
using testing_support::BmpLayout;
using testing_support::BuildBmp;
using testing_support::PutU16;
using testing_support::PutU32;
using Bytes = std::vector<std::uint8_t>;

// What any load may hold besides the picture and the file: headers, a
// colour table, the readers' chunk buffers (256 KiB of rows at most).
constexpr std::size_t kFixedBytes = 320 * 1024;
// No single request of a refused or short file comes near this; a reader
// that trusts a claim meets it at once and fails with "out of memory".
constexpr std::size_t kBudget = 64 << 20;

struct Case {
  const char* Name;
  const char* FileName;
  Bytes File;
  std::string Outcome;           // the exact message, or "loaded"
  std::size_t PictureBytes = 0;  // the storage the picture really needs
};

Bytes Claim(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
            std::size_t dataBytes) {
  BmpLayout layout;
  layout.Width = width;
  layout.Height = height;
  layout.BitCount = bitCount;
  layout.PixelData.assign(dataBytes, 0x7F);
  return BuildBmp(layout);
}

// `value` in place of one field of the info header.
Bytes Patched(Bytes bytes, std::size_t field, std::uint32_t value) {
  graphics::le::PutU32(&bytes[bmp::kFileHeaderBytes + field], value);
  return bytes;
}

Bytes ColourTable(std::uint32_t clrUsed) {
  BmpLayout layout;
  layout.BitCount = 8;
  layout.ClrUsed = clrUsed;
  layout.Palette.assign(256, 0x808080);
  layout.PixelData = {1, 0, 0, 0};
  return BuildBmp(layout);
}

Bytes Masks(std::uint16_t bitCount, std::vector<std::uint32_t> masks) {
  BmpLayout layout;
  layout.Width = 2;
  layout.Height = 2;
  layout.BitCount = bitCount;
  layout.Compression = 3;
  layout.Masks = std::move(masks);
  layout.PixelData.assign(bitCount == 16 ? 8 : 16, 0xFF);
  return BuildBmp(layout);
}

// 64 x 64 at 8 bits, run-length coded, with `repeat` copies of `pattern` and
// no end of bitmap; the image size takes in all of it (unless given), so that
// only the end of the file stops the decoder.
Bytes EndlessRle(const Bytes& pattern, std::size_t repeat, std::uint32_t sizeImage = 0) {
  BmpLayout layout;
  layout.Width = 64;
  layout.Height = 64;
  layout.BitCount = 8;
  layout.Compression = 1;
  layout.Palette = {0x000000, 0xFF0000};
  layout.ClrUsed = 2;
  for (std::size_t i = 0; i < repeat; ++i) {
    layout.PixelData.insert(layout.PixelData.end(), pattern.begin(), pattern.end());
  }
  layout.SizeImage =
      sizeImage != 0 ? sizeImage : static_cast<std::uint32_t>(layout.PixelData.size());
  return BuildBmp(layout);
}

// A placeable metafile whose METAHEADER and first record claim 8 GiB (sizes
// count 16-bit words).
Bytes WmfClaimingRecords() {
  Bytes record;
  PutU32(record, 0xFFFFFFFF);  // rdSize
  PutU16(record, 0x0102);
  return testing_support::BuildPlaceableWmf(record, true, 0xFFFFFFFF);
}

// An icon whose directory entry puts a 4 GiB image at the 4 GiB mark.
Bytes IconClaiming() {
  Bytes b;
  PutU16(b, 0);
  PutU16(b, 1);
  PutU16(b, 1);
  b.insert(b.end(), {32, 32, 0, 0, 1, 0, 32, 0});
  PutU32(b, 0xFFFFFFFF);
  PutU32(b, 0xFFFFFFF0);
  b.resize(64, 0);
  return b;
}

std::string Load(const Bytes& file, const std::string& name) {
  graphics::TMemoryStream stream(file);
  graphics::TPicture picture;
  try {
    picture.LoadFromStream(stream, name);
  } catch (const graphics::Exception& error) {
    return error.Message();
  }
  return "loaded";
}

const Bytes kRun = {0xFF, 1};            // a run far past the right edge
const Bytes kStandStill = {0, 2, 0, 0};  // a delta that moves nowhere
const Bytes kShortRuns = {1, 1, 2, 0};   // each run a pixel or two, never an end of line

std::vector<Case> Cases() {
  return {
      {"ClaimsThirtyThousandSquareIn60Bytes", "a.bmp", Claim(30000, 30000, 24, 6),
       "Bitmap ist ungültig"},
      {"OnePixelPastThePixelLimit", "a.bmp", Claim(16385, 16384, 32, 8), "Bitmap ist ungültig"},
      {"MostNegativeHeight", "a.bmp", Claim(1, INT32_MIN, 24, 4), "Bitmap ist ungültig"},
      {"NegativeWidth", "a.bmp", Claim(-5, 5, 24, 4), "Bitmap ist ungültig"},
      {"ColourTableOfTwoToThe31", "a.bmp", ColourTable(0x80000000u), "Bitmap ist ungültig"},
      {"ColourTableOf257", "a.bmp", ColourTable(257), "Bitmap ist ungültig"},
      {"InfoHeaderOfFourGiB", "a.bmp", Patched(Claim(1, 1, 24, 4), bmp::kBiSize, 0xFFFFFFFF),
       "Bitmap ist ungültig"},
      {"ImageSizeOfFourGiB", "a.bmp", Patched(Claim(4, 4, 24, 48), bmp::kBiSizeImage, 0xFFFFFFFF),
       "loaded", 4 * 4 * 4},
      {"RleImageSizeOfFourGiB", "a.bmp", EndlessRle(kShortRuns, 8, 0xFFFFFFFF), "loaded",
       64 * 64 * 4},
      {"RleRunsWithoutEnd", "a.bmp", EndlessRle(kRun, 256 * 1024), "loaded", 64 * 64 * 4},
      {"RleDeltasThatMoveNowhere", "a.bmp", EndlessRle(kStandStill, 128 * 1024), "loaded",
       64 * 64 * 4},
      {"RleShortRunsWithoutEndOfLine", "a.bmp", EndlessRle(kShortRuns, 128 * 1024), "loaded",
       64 * 64 * 4},
      {"MasksOfZero16", "a.bmp", Masks(16, {0, 0, 0}), "Bitmap ist ungültig"},
      {"RedMaskOfZero32", "a.bmp", Masks(32, {0, 0xFF00, 0xFF}), "Bitmap ist ungültig"},
      {"MasksOfAllOnes32", "a.bmp", Masks(32, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}),
       "Bitmap ist ungültig"},
      {"MaskOfAllOnes16", "a.bmp", Masks(16, {0xFFFFFFFF, 0x3E0, 0x1F}), "Bitmap ist ungültig"},
      {"EnhancedMetafileOfFourGiB", "a.emf", testing_support::BuildEmf({}, 0xFFFFFFFF),
       "Stream-Read-Fehler"},
      {"EnhancedMetafileOfSixtyFourMiB", "a.wmf", testing_support::BuildEmf({}, 64u << 20),
       "Stream-Read-Fehler"},
      {"PlaceableMetafileRecordOfEightGiB", "a.wmf", WmfClaimingRecords(),
       "Metadatei ist ungültig"},
      // The images of an icon are never decoded, so its directory's claim is not read at all.
      {"IconImageOfFourGiB", "a.ico", IconClaiming(), "loaded"},
      // The counter must see the pixel block, or every bound above would hold trivially.
      {"RealPictureShowsItsPixels", "a.bmp", Claim(512, 512, 24, 512 * 512 * 3), "loaded",
       512 * 512 * 4},
  };
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.Name; }

class ResourceBoundTest : public ::testing::TestWithParam<Case> {};

TEST_P(ResourceBoundTest, EndsInItsOutcomeWithinItsMemory) {
  const Case& c = GetParam();
  const Bytes& file = c.File;
  std::string outcome;
  const hostile::AllocationPeak peak =
      hostile::MeasureAllocations([&] { outcome = Load(file, c.FileName); }, kBudget);
  std::printf("%-36s %8zu file bytes, peak %9zu bytes, largest request %9zu\n", c.Name, file.size(),
              peak.PeakBytes, peak.LargestRequest);
  RecordProperty("peak_bytes", std::to_string(peak.PeakBytes));

  EXPECT_EQ(outcome, c.Outcome);
  EXPECT_LE(peak.PeakBytes, c.PictureBytes + file.size() + kFixedBytes);
  EXPECT_GE(peak.PeakBytes, c.PictureBytes);
}

INSTANTIATE_TEST_SUITE_P(Claims, ResourceBoundTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

// Every form that holds its picture says how much before it decodes, and the
// batch tool takes that from its budget. Each case decodes in a process of
// its own whose address space may grow by the claim and a few rows at most,
// which must be enough; half the claim must not be, so a claim far above
// the truth shows as well.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "rows.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"

namespace {

using formats_test::Bytes;
using testing_support::FlatLosslessWebp;

// Large enough that what a claim misses cannot hide in the room for rows.
constexpr int kWidth = 4096, kHeight = 3072;
// A few rows of ours and the libraries' small allocations.
constexpr std::uint64_t kRowRoom = std::uint64_t{4} << 20;

// Made when the case runs, not when the tests are listed.
struct Case {
  const char* Name;
  std::function<Bytes()> Make;
  const char* Order = "topdown";
  bool Holds = true;  // false: the form streams and claims nothing
  const char* Kind = "content";
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }

// The probe's exit status, and what it printed.
int RunProbe(const std::string& arguments, std::string* out = nullptr) {
  FILE* pipe = popen((std::string(STEREO_HELD_BYTES_PROBE) + " " + arguments).c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[64];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    if (out != nullptr) *out += buffer;
  }
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class HeldBytesTest : public testing::TestWithParam<Case> {};

TEST_P(HeldBytesTest, ClaimCoversDecodingAndIsNotTwiceIt) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit an address-space limit";
#endif
  const Case& c = GetParam();
  const testing_support::TempDir folder;
  const std::string path = folder.File("picture");
  const Bytes file = c.Make();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const std::string picture = path + " " + c.Order + " " + c.Kind;
  std::string printed;
  ASSERT_EQ(RunProbe("claim " + picture, &printed), 0);
  const std::uint64_t claim = std::stoull(printed);
  const auto decodesWithin = [&](std::uint64_t room) {
    return RunProbe("decode " + picture + " " + std::to_string(room)) == 0;
  };
  if (!c.Holds) {
    EXPECT_EQ(claim, 0u);
    EXPECT_TRUE(decodesWithin(kRowRoom));
    return;
  }
  ASSERT_GT(claim, 2 * kRowRoom);
  EXPECT_TRUE(decodesWithin(claim + kRowRoom)) << "claim " << claim;
  EXPECT_FALSE(decodesWithin(claim / 2)) << "claim " << claim;
}

Bytes Jpeg(int channels, formats_test::JpegOptions options) {
  return formats_test::EncodeJpeg(formats_test::Pattern(kWidth, kHeight, channels), options);
}

Bytes Png(int channels, formats_test::PngOptions options) {
  return formats_test::EncodePng(formats_test::Pattern(kWidth, kHeight, channels), options);
}

// Alpha in bands, which its lossless coding takes quickly.
Bytes LossyWebp(bool alpha) {
  formats_test::Samples rgba = formats_test::Pattern(kWidth, kHeight, 4);
  for (std::size_t i = 3; i < rgba.Values.size(); i += 4) {
    const bool band = i / 4 / kWidth % 64 < 32;
    rgba.Values[i] = alpha && band ? 128 : 255;
  }
  return formats_test::EncodeWebp(rgba, false, 50);
}

// A bottom-up 8-bit run-length picture: every row runs of 255 pixels.
Bytes RleBitmap() {
  testing_support::BmpLayout layout;
  layout.Width = kWidth;
  layout.Height = kHeight;
  layout.BitCount = 8;
  layout.Compression = 1;
  layout.Palette = {0x000000, 0xFF8040};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; x += 255) {
      layout.PixelData.push_back(static_cast<std::uint8_t>(std::min(255, kWidth - x)));
      layout.PixelData.push_back(static_cast<std::uint8_t>((x / 255 + y) % 2));
    }
    layout.PixelData.insert(layout.PixelData.end(), {0, 0});
  }
  layout.PixelData.insert(layout.PixelData.end(), {0, 1});
  return testing_support::BuildBmp(layout);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, HeldBytesTest,
    testing::Values(
        Case{"ProgressiveJpeg420", [] { return Jpeg(3, {.Progressive = true}); }},
        Case{"ProgressiveJpeg444",
             [] { return Jpeg(3, {.Progressive = true, .HSampling = 1, .VSampling = 1}); }},
        Case{"ProgressiveGreyJpeg", [] { return Jpeg(1, {.Progressive = true}); }},
        Case{"ProgressiveCmykJpeg",
             [] { return Jpeg(4, {.Progressive = true, .HSampling = 1, .VSampling = 1}); }},
        Case{"BaselineJpegStreams", [] { return Jpeg(3, {}); }, "topdown", false},
        Case{"BaselineJpegTurnedBySix", [] { return Jpeg(3, {.Orientation = 6}); }},
        Case{"ProgressiveJpegTurnedByEight",
             [] { return Jpeg(3, {.Progressive = true, .Orientation = 8}); }},
        Case{"InterlacedPngRgb", [] { return Png(3, {.ColourType = 2, .Interlaced = true}); }},
        Case{"InterlacedPngGrey", [] { return Png(1, {.ColourType = 0, .Interlaced = true}); }},
        Case{"PngStreams", [] { return Png(3, {.ColourType = 2}); }, "topdown", false},
        Case{"PngUpsideDownTopRowFirst",
             [] { return Png(3, {.ColourType = 2, .Orientation = 3}); }},
        Case{"PngUpsideDownInStoredOrder",
             [] { return Png(3, {.ColourType = 2, .Orientation = 3}); }, "stored", false},
        Case{"LosslessWebp", [] { return FlatLosslessWebp(kWidth, kHeight, 200, 100, 50); }},
        Case{"LossyWebp", [] { return LossyWebp(false); }},
        Case{"LossyWebpWithAlpha", [] { return LossyWebp(true); }},
        Case{"RleBitmapTopRowFirst", [] { return RleBitmap(); }, "topdown", true, "bitmap"},
        Case{"RleBitmapInStoredOrder", [] { return RleBitmap(); }, "stored", false, "bitmap"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

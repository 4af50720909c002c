// The public BMP conformance suite through the batch tool, where the checkout
// has it: every file gives its frames or its message, and nothing else.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "graphics/bitmap.h"
#include "graphics/bmp_reader.h"
#include "run_tool.h"
#include "support/bmp_builder.h"
#include "support/bmpsuite_outcomes.h"
#include "support/ppm.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The build passes the suite's place as a macro. The path need not exist, since SetUp looks before
// any test reads from it.
const fs::path kSuite = STEREO_BMPSUITE_DIR;

// A directory is listed in no fixed order, so the paths are sorted to hand the tool its arguments
// in the same order on each run. The extension must be .bmp in small letters.
std::vector<fs::path> FilesOf(const std::string& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kSuite / folder)) {
    if (entry.path().extension() == ".bmp") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Outputs are decoded with the project's own reader, so a frame comparison can fail through the
// reader as well as through the tool.
graphics::TBitmap ReadOutput(const fs::path& path) {
  const auto bytes = testing_support::ReadFile(path.string());
  graphics::TMemoryStream stream(bytes);
  graphics::TBitmap bitmap;
  graphics::ReadBitmapFile(stream, bitmap);
  return bitmap;
}

// Whether every pixel of `frame` is grey at `channel` (0 red, 2 blue) of the reference.
bool IsGreyOf(const graphics::TBitmap& frame, const testing_support::Ppm& ref, int channel) {
  // The sizes must agree before the loops start, because the reference's width and height also
  // bound the reads from the frame.
  if (frame.Width() != ref.Width || frame.Height() != ref.Height) return false;
  for (int y = 0; y < ref.Height; ++y) {
    const std::uint8_t* row = frame.ScanLine(y);
    for (int x = 0; x < ref.Width; ++x) {
      // The reference has three bytes a pixel and no padding between rows, the frame four bytes a
      // pixel. With width 127, y 2, x 5 and channel 2 the index is 3 * (254 + 5) + 2 = 779. The
      // size_t factor widens the product before it can overflow an int.
      const std::uint8_t want = ref.Rgb[3 * (std::size_t{1} * y * ref.Width + x) + channel];
      if (row[4 * x] != want || row[4 * x + 1] != want || row[4 * x + 2] != want) return false;
    }
  }
  return true;
}

// A set drops order and repeats, so the comparison does not depend on the order in which the tool
// reports its failures.
std::set<std::string> LinesOf(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

std::vector<std::string> Arguments(const std::string& outDir, const std::vector<fs::path>& files) {
  std::vector<std::string> args = {"--quiet", "--out-dir", outDir};
  for (const fs::path& file : files) args.push_back(file.string());
  return args;
}

class BmpSuiteCliTest : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping here keeps the test bodies from running, where listing a missing folder would
    // throw.
    if (!fs::is_directory(kSuite / "g")) GTEST_SKIP() << "no bmpsuite at " << kSuite;
  }
};

TEST_F(BmpSuiteCliTest, GoodFilesGiveTheReferenceFrames) {
  testing_support::TempDir out;
  const auto files = FilesOf("g");
  // One run takes the whole folder, so a single file that fails shows in the exit status.
  const auto result = cli_testing::RunStereoSplit(Arguments(out.Path(), files), out.Path());
  EXPECT_EQ(result.ExitStatus, 0) << result.Err;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const auto ref =
        testing_support::ReadPpm(kSuite / "ref/g" / file.filename().replace_extension(".ppm"));
    const std::string name = file.stem().string();
    EXPECT_TRUE(IsGreyOf(ReadOutput(fs::path(out.Path()) / (name + "-left.bmp")), ref, 0));
    EXPECT_TRUE(IsGreyOf(ReadOutput(fs::path(out.Path()) / (name + "-right.bmp")), ref, 2));
  }
}

// The other folders: frames for what loads, the message and no files for the rest.
TEST_F(BmpSuiteCliTest, OtherFilesGiveTheirDecidedOutcome) {
  for (const char* folder : {"q", "b", "x"}) {
    SCOPED_TRACE(folder);
    testing_support::TempDir out;
    const auto files = FilesOf(folder);
    std::set<std::string> expectedLines;
    std::set<std::string> expectedFiles;
    for (const fs::path& file : files) {
      const std::string key = std::string(folder) + "/" + file.filename().string();
      const auto outcome = testing_support::kBmpSuiteOutcomes.find(key);
      // A file without a recorded outcome stops the test, so additions to the suite have to be
      // decided on first.
      ASSERT_NE(outcome, testing_support::kBmpSuiteOutcomes.end()) << key << " has no outcome";
      if (outcome->second == testing_support::kBmpSuiteLoads) {
        expectedFiles.insert(file.stem().string() + "-left.bmp");
        expectedFiles.insert(file.stem().string() + "-right.bmp");
      } else {
        expectedLines.insert("stereo-split: " + file.string() + ": Bitmap ist ungültig.");
      }
    }
    const auto result = cli_testing::RunStereoSplit(Arguments(out.Path(), files), out.Path());
    // One failed file is enough for status 1, however many others load.
    EXPECT_EQ(result.ExitStatus, expectedLines.empty() ? 0 : 1);
    EXPECT_EQ(LinesOf(result.Err), expectedLines);
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(out.Path())) {
      const std::string name = entry.path().filename().string();
      // Only names of frames are compared, since the folder also serves as the tool's working
      // place.
      if (name.ends_with("-left.bmp") || name.ends_with("-right.bmp")) written.insert(name);
    }
    EXPECT_EQ(written, expectedFiles);
  }
}

}  // namespace

// The public BMP conformance suite, where the checkout has it beside it:
// g/ against its reference pictures, q/, b/ and x/ against the outcome we
// decided for each file.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "graphics/exceptions.h"
#include "graphics/picture.h"
#include "stereo/commands.h"
#include "support/bmpsuite_outcomes.h"
#include "support/ppm.h"

namespace {

namespace fs = std::filesystem;
using graphics::TBitmap;

// The directory is fixed at compile time. Without the definition the path is empty, and the tests
// using it skip themselves.
fs::path SuiteDir() {
#ifdef STEREO_BMPSUITE_DIR
  return STEREO_BMPSUITE_DIR;
#else
  return {};
#endif
}

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// body. The empty path is tested first; joined with "g" it would name a folder relative to the
// working directory.
#define SKIP_WITHOUT_SUITE()                                          \
  if (SuiteDir().empty() || !fs::exists(SuiteDir() / "g")) {          \
    GTEST_SKIP() << "no bmpsuite at '" << SuiteDir().string() << "'"; \
  }

// Names come back as folder and file, such as "g/pal1.bmp", the form that Load and the outcome
// table take. Directory order is unspecified, so sorting keeps the order of reports stable. A
// missing folder raises an exception.
std::vector<std::string> FilesOf(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(SuiteDir() / folder)) {
    if (entry.path().extension() == ".bmp") {
      names.push_back(folder + "/" + entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Goes through TPicture and a file name instead of calling the BMP reader directly. The frame is
// assigned to a separate bitmap because picture ends with this function.
TBitmap Load(const std::string& name) {
  graphics::TPicture picture;
  picture.LoadFromFile((SuiteDir() / name).string());
  TBitmap bitmap;
  bitmap.Assign(picture.Bitmap());
  return bitmap;
}

// The bitmap as the viewer gets it: loaded by name, then widened to 32 bits.
TBitmap LoadWidened(const std::string& name) {
  TBitmap bitmap = Load(name);
  bitmap.SetHandleType(graphics::bmDIB);
  bitmap.SetPixelFormat(graphics::pf32bit);
  return bitmap;
}

using testing_support::Ppm;
using testing_support::ReadPpm;

// Number of pixels whose three colour bytes are not all `value(reference pixel)`.
template <typename Value>
int Mismatches(const TBitmap& frame, const Ppm& ref, Value value) {
  int wrong = 0;
  for (int y = 0; y < frame.Height(); ++y) {
    const std::uint8_t* row = frame.ScanLine(y);
    for (int x = 0; x < frame.Width(); ++x) {
      // Starting with a size_t carries the whole index computation out in that type. The frame's
      // size drives the loops, so ref must be at least as large.
      const std::uint8_t want = value(&ref.Rgb[3 * (std::size_t{1} * y * ref.Width + x)]);
      const std::uint8_t* p = row + 4 * x;
      // The fourth byte must be 0 too, so a pixel with the right colours can still count as wrong.
      if (p[0] != want || p[1] != want || p[2] != want || p[3] != 0) ++wrong;
    }
  }
  return wrong;
}

TEST(BmpSuiteTest, GoodFilesGiveTheReferenceFrames) {
  SKIP_WITHOUT_SUITE();
  const auto names = FilesOf("g");
  // An empty folder would otherwise pass without checking a single file.
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // For "g/pal1.bmp" this is ref/g/pal1.ppm below the suite.
    const Ppm ref = ReadPpm(SuiteDir() / "ref" / (fs::path(name).replace_extension(".ppm")));
    TBitmap left = Load(name);
    TBitmap right;
    // left goes in as the loaded picture and comes out as the left frame. Both results are grey:
    // the left repeats the reference's red byte in its three colour bytes, the right its blue
    // byte.
    stereo::SplitFrames(left, right);
    ASSERT_EQ(left.Width(), ref.Width);
    ASSERT_EQ(left.Height(), ref.Height);
    EXPECT_EQ(Mismatches(left, ref, [](const std::uint8_t* rgb) { return rgb[0]; }), 0);
    EXPECT_EQ(Mismatches(right, ref, [](const std::uint8_t* rgb) { return rgb[2]; }), 0);
  }
}

// --- q/, b/ and x/: the outcome decided for each file -------------------------

using testing_support::kBmpSuiteInvalid;
using testing_support::kBmpSuiteLoads;
using testing_support::kBmpSuiteOutcomes;

// Reduces an outcome to one string, either the size or the exception with its message, so it can
// be compared with the table. Widening is inside the try block, so a failure there counts as the
// outcome as well. Other exception types escape and fail the test.
std::string OutcomeOf(const std::string& name) {
  try {
    const TBitmap bitmap = LoadWidened(name);
    return "loads " + std::to_string(bitmap.Width()) + "x" + std::to_string(bitmap.Height());
  } catch (const graphics::EInvalidGraphic& e) {
    return std::string("EInvalidGraphic: ") + e.what();
  } catch (const graphics::EReadError& e) {
    return std::string("EReadError: ") + e.what();
  } catch (const graphics::EOutOfMemory& e) {
    return std::string("EOutOfMemory: ") + e.what();
  }
}

// The file name in the message is what AChangedOutcomeFails looks for, so the two wordings must
// stay in step.
void ExpectOutcome(const std::string& name, const std::string& expected) {
  EXPECT_EQ(OutcomeOf(name), expected) << "outcome of " << name;
}

TEST(BmpSuiteTest, EveryOtherFileHasItsDecidedOutcome) {
  SKIP_WITHOUT_SUITE();
  std::vector<std::string> names;
  for (const char* folder : {"q", "b", "x"}) {
    for (const std::string& name : FilesOf(folder)) names.push_back(name);
  }
  for (const std::string& name : names) {
    const auto outcome = kBmpSuiteOutcomes.find(name);
    // A file without an entry is reported and the loop goes on, so one run lists them all.
    if (outcome == kBmpSuiteOutcomes.end()) {
      ADD_FAILURE() << name << " has no decided outcome";
      continue;
    }
    ExpectOutcome(name, outcome->second);
  }
  // The reverse check: an entry whose file is gone or misspelt would otherwise never be noticed.
  for (const auto& [name, outcome] : kBmpSuiteOutcomes) {
    EXPECT_TRUE(fs::exists(SuiteDir() / name)) << name << " is in the table but not in the suite";
  }
}

// Tests the check itself by passing expectations that must not match. Each statement has to
// produce one nonfatal failure containing the given text; if the comparison stopped noticing
// differences, this test would fail.
TEST(BmpSuiteTest, AChangedOutcomeFails) {
  SKIP_WITHOUT_SUITE();
  EXPECT_NONFATAL_FAILURE(ExpectOutcome("b/shortfile.bmp", kBmpSuiteInvalid),
                          "outcome of b/shortfile.bmp");
  EXPECT_NONFATAL_FAILURE(ExpectOutcome("b/badwidth.bmp", kBmpSuiteLoads),
                          "outcome of b/badwidth.bmp");
  EXPECT_NONFATAL_FAILURE(ExpectOutcome("g/pal8w125.bmp", kBmpSuiteLoads),
                          "outcome of g/pal8w125.bmp");
}

// --- Files that show one picture ---------------------------------------------

// The colour bytes only: a plain 32-bit file keeps its own fourth bytes.
std::vector<std::uint8_t> ColoursOf(const TBitmap& bitmap) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    // Copies three of each pixel's four bytes, leaving out the fourth.
    for (int x = 0; x < bitmap.Width(); ++x) out.insert(out.end(), row + 4 * x, row + 4 * x + 3);
  }
  return out;
}

// The suite's groups, less the files we refuse (more than 256 colours, "BA",
// compression 6).
const std::vector<std::vector<std::string>> kSamePicture = {
    {"g/pal1.bmp", "g/pal1wb.bmp", "b/badbitssize.bmp", "b/baddens1.bmp", "b/baddens2.bmp",
     "b/badfilesize.bmp"},
    {"g/pal4.bmp", "g/pal4rle.bmp"},
    {"g/pal8.bmp", "g/pal8-0.bmp", "g/pal8os2.bmp", "g/pal8rle.bmp", "g/pal8topdown.bmp",
     "g/pal8v4.bmp", "g/pal8v5.bmp", "q/pal8offs.bmp", "q/pal8os2-hs.bmp", "q/pal8os2-sz.bmp",
     "q/pal8os2sp.bmp", "q/pal8os2v2-16.bmp", "q/pal8os2v2-40sz.bmp", "q/pal8os2v2-sz.bmp",
     "q/pal8os2v2.bmp", "b/rletopdown.bmp"},
    {"g/rgb16-565.bmp", "g/rgb16-565pal.bmp"},
    {"g/rgb16.bmp", "g/rgb16bfdef.bmp", "q/rgb16faketrns.bmp"},
    {"g/rgb24.bmp", "g/rgb24pal.bmp", "g/rgb32.bmp", "g/rgb32bf.bmp", "g/rgb32bfdef.bmp",
     "q/rgb24lprof.bmp", "q/rgb24prof.bmp", "q/rgb32-xbgr.bmp", "q/rgb32fakealpha.bmp",
     "q/rgb32h52.bmp"},
    {"q/rgba32-1.bmp", "q/rgba32-2.bmp", "q/rgba32h56.bmp"},
};

TEST(BmpSuiteTest, FilesOfOneGroupShowOnePicture) {
  SKIP_WITHOUT_SUITE();
  for (const auto& group : kSamePicture) {
    // The first file of a group is the yardstick; comparing it with itself in the loop merely
    // loads it once more.
    const auto first = ColoursOf(LoadWidened(group.front()));
    for (const std::string& name : group) {
      // Comparing inside EXPECT_TRUE keeps the pixel bytes out of the failure message, which names
      // the two files instead.
      EXPECT_TRUE(ColoursOf(LoadWidened(name)) == first)
          << name << " differs from " << group.front();
    }
  }
}

}  // namespace

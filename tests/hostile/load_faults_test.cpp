// Loads that meet a file which changed after it was chosen, or whose name
// says one kind while its bytes hold another. The picture keeps its graphic
// whenever the load fails.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/bmp_format.h"
#include "graphics/exceptions.h"
#include "graphics/icon.h"
#include "graphics/picture.h"
#include "graphics/stream.h"
#include "support/bmp_builder.h"
#include "support/metafile_builder.h"
#include "support/temp_dir.h"

namespace {

using testing_support::BmpLayout;
using testing_support::BuildBmp;
using testing_support::PutU16;
using testing_support::PutU32;
using testing_support::TempDir;
using testing_support::WriteFile;
using Bytes = std::vector<std::uint8_t>;

// The file and info headers of the fixtures: where a colour table or the pixels start.
constexpr off_t kHeaders = graphics::bmp_format::PixelOffset(0);

// 4 x 4 at 24 bits, every pixel 0x102030: rows of 12 bytes, no padding.
Bytes FourByFour() {
  BmpLayout layout;
  layout.Width = 4;
  layout.Height = 4;
  layout.PixelData = testing_support::PixelRows(24, 4, 4, std::vector<std::uint32_t>(16, 0x102030));
  return BuildBmp(layout);
}

Bytes Palette8() {
  BmpLayout layout;
  layout.BitCount = 8;
  layout.Palette.assign(256, 0x405060);
  layout.PixelData = {0, 0, 0, 0};
  return BuildBmp(layout);
}

struct Outcome {
  std::string Message = "loaded";
  int Width = 0;
  int Height = 0;
  bool KeptOldGraphic = false;
};

// Loads into a picture that already holds a bitmap and tells what happened.
Outcome LoadInto(const std::function<void(graphics::TPicture&)>& load) {
  graphics::TPicture picture;
  graphics::TGraphic* before = &picture.Bitmap();
  Outcome outcome;
  try {
    load(picture);
  } catch (const graphics::Exception& error) {
    outcome.Message = error.Message();
  }
  outcome.KeptOldGraphic = picture.Graphic() == before;
  outcome.Width = picture.Graphic()->Width();
  outcome.Height = picture.Graphic()->Height();
  return outcome;
}

struct ChangeCase {
  const char* Name;
  std::function<Bytes()> Make;
  std::function<void(const std::string& path)> Change;  // between the open and the read
  std::string Message;
  int Width = 0;
  int Height = 0;
};

std::function<void(const std::string&)> TruncateTo(off_t size) {
  return [size](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), size), 0); };
}

TEST(LoadFaultTest, FileChangedBetweenTheChoiceAndTheRead) {
  const ChangeCase cases[] = {
      {"cut to nothing", FourByFour, TruncateTo(0), "Stream-Read-Fehler"},
      {"cut inside the file header", FourByFour, TruncateTo(9), "Stream-Read-Fehler"},
      {"cut inside the info header", FourByFour, TruncateTo(30), "Stream-Read-Fehler"},
      {"cut inside the colour table", Palette8, TruncateTo(kHeaders + 500), "Stream-Read-Fehler"},
      // A file that ends early in its pixels is a picture with black rows.
      {"cut inside the pixels", FourByFour, TruncateTo(kHeaders + 18), "loaded", 4, 4},
      // The open file still has its bytes once its name is gone.
      {"removed", FourByFour, [](const std::string& path) { std::filesystem::remove(path); },
       "loaded", 4, 4},
  };
  for (const ChangeCase& c : cases) {
    TempDir dir;
    const std::string path = dir.File("anaglyph.bmp");
    WriteFile(path, c.Make());
    const Outcome outcome = LoadInto([&](graphics::TPicture& picture) {
      graphics::TFileStream stream(path);
      c.Change(path);
      picture.LoadFromStream(stream, path);
    });
    EXPECT_EQ(outcome.Message, c.Message) << c.Name;
    EXPECT_EQ(outcome.KeptOldGraphic, c.Message != "loaded") << c.Name;
    EXPECT_EQ(outcome.Width, c.Width) << c.Name;
    EXPECT_EQ(outcome.Height, c.Height) << c.Name;
  }
}

TEST(LoadFaultTest, PixelsMissingAfterTheCutAreBlack) {
  TempDir dir;
  const std::string path = dir.File("cut.bmp");
  WriteFile(path, FourByFour());
  graphics::TPicture picture;
  {
    graphics::TFileStream stream(path);
    ASSERT_EQ(::truncate(path.c_str(), kHeaders + 18), 0);  // the bottom row and half the next
    picture.LoadFromStream(stream, path);
  }
  const graphics::TBitmap& bitmap = picture.Bitmap();
  for (int row = 0; row < 4; ++row) {
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t* pixel = bitmap.ScanLine(row) + 4 * x;
      const bool fromFile = row == 3 || (row == 2 && x < 2);
      EXPECT_EQ(pixel[0], fromFile ? 0x30 : 0) << row << "," << x;
      EXPECT_EQ(pixel[2], fromFile ? 0x10 : 0) << row << "," << x;
    }
  }
}

struct NameCase {
  const char* Name;
  std::function<Bytes()> Make;
  std::string Message;
};

Bytes Icon() { return testing_support::BuildIcon(1, {16}); }
Bytes Emf() { return testing_support::BuildEmf(); }

// The extension alone picks the reader; the bytes are never sniffed.
TEST(LoadFaultTest, NameOfTheWrongKind) {
  const NameCase cases[] = {
      {"bitmap.ico", FourByFour, "Ungültiges Symbol"},
      {"bitmap.emf", FourByFour, "Metadatei ist ungültig"},
      {"bitmap.wmf", FourByFour, "Metadatei ist ungültig"},
      {"icon.bmp", Icon, "Bitmap ist ungültig"},
      {"metafile.bmp", Emf, "Bitmap ist ungültig"},
      {"icon.wmf", Icon, "Metadatei ist ungültig"},
  };
  for (const NameCase& c : cases) {
    TempDir dir;
    WriteFile(dir.File(c.Name), c.Make());
    const Outcome outcome =
        LoadInto([&](graphics::TPicture& picture) { picture.LoadFromFile(dir.File(c.Name)); });
    EXPECT_EQ(outcome.Message, c.Message) << c.Name;
    EXPECT_TRUE(outcome.KeptOldGraphic) << c.Name;
  }
}

TEST(LoadFaultTest, AMetafileNamedAsAnIconPassesTheIconCheck) {
  // Its first words read as reserved 1, type 0: all an icon is judged by.
  TempDir dir;
  WriteFile(dir.File("metafile.ico"), testing_support::BuildEmf());
  graphics::TPicture picture;
  picture.LoadFromFile(dir.File("metafile.ico"));
  EXPECT_NE(dynamic_cast<graphics::TIcon*>(picture.Graphic()), nullptr);
  EXPECT_TRUE(picture.Bitmap().Empty());
}

}  // namespace

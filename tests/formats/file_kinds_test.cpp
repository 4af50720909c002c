// The one table of file kinds, as every front end asks it: a real file of
// each kind is told by its content, each extension names its kind in any
// case, and the window, the tool's readers and its output types all agree
// with the table.

#include "graphics/file_kinds.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/output_type.h"
#include "formats/picture_reader.h"
#include "graphics/bitmap.h"
#include "graphics/icon.h"
#include "graphics/metafile.h"
#include "graphics/picture.h"
#include "support/bmp_builder.h"
#include "support/format_encoders.h"
#include "support/metafile_builder.h"

namespace {

using graphics::TFileKind;
using testing_support::Bytes;

struct KindCase {
  const char* Name;
  TFileKind Kind;
  Bytes File;  // a whole file of the kind, made by its own writer; empty: none by content
};

std::vector<KindCase> Cases() {
  const testing_support::Samples rgb = testing_support::Pattern(8, 4, 3);
  testing_support::BmpLayout bmp;
  bmp.Width = 2;
  bmp.Height = 1;
  bmp.PixelData = testing_support::PixelRows(24, 2, 1, {0x102030, 0x405060});
  Bytes memoryWmf = testing_support::BuildPlaceableWmf();
  memoryWmf.erase(memoryWmf.begin(), memoryWmf.begin() + 22);  // the bare METAHEADER
  return {
      {"Bitmap", TFileKind::Bitmap, testing_support::BuildBmp(bmp)},
      {"Icon", TFileKind::Icon, testing_support::BuildIcon(1, {16})},
      {"EnhancedMetafile", TFileKind::EnhancedMetafile, testing_support::BuildEmf()},
      {"PlaceableMetafile", TFileKind::WindowsMetafile, testing_support::BuildPlaceableWmf()},
      {"MemoryMetafile", TFileKind::WindowsMetafile, memoryWmf},
      {"Jpeg", TFileKind::Jpeg, testing_support::EncodeJpeg(rgb)},
      {"Png", TFileKind::Png, testing_support::EncodePng(rgb, {})},
      {"Tiff", TFileKind::Tiff, testing_support::EncodeTiff(rgb, {})},
      {"WebP", TFileKind::WebP,
       testing_support::EncodeWebp(testing_support::Pattern(8, 4, 4), true)},
      {"Jps", TFileKind::Jps, {}},
      {"Mpo", TFileKind::Mpo, {}},
  };
}

const graphics::TFileKindInfo& InfoOf(TFileKind kind) {
  for (const auto& info : graphics::FileKinds()) {
    if (info.Kind == kind) return info;
  }
  throw std::logic_error("a kind missing from the table");
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

TEST(FileKindsTest, EveryKindIsFoundByContentAndByName) {
  for (const KindCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const graphics::TFileKindInfo& info = InfoOf(c.Kind);
    if (!c.File.empty()) {
      const graphics::TFileKindInfo* byContent = graphics::KindOfContent(
          std::span(c.File).first(std::min(c.File.size(), graphics::kSignatureBytes)));
      ASSERT_NE(byContent, nullptr);
      EXPECT_EQ(byContent->Kind, c.Kind);
    }
    for (std::string_view extension : info.Extensions) {
      if (extension.empty()) continue;
      for (const std::string& spelled : {std::string(extension), Upper(extension)}) {
        const graphics::TFileKindInfo* byName = graphics::KindOfExtension(spelled);
        ASSERT_NE(byName, nullptr) << spelled;
        EXPECT_EQ(byName->Kind, c.Kind) << spelled;
      }
    }
  }
}

// The consumers of the table: the window's graphics by extension, the
// tool's readers by content and its outputs by extension.
TEST(FileKindsTest, TheWindowTheReadersAndTheOutputsFollowTheTable) {
  for (const KindCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const graphics::TFileKindInfo& info = InfoOf(c.Kind);
    const std::string name = "picture." + Upper(info.Extensions[0]);
    EXPECT_EQ(graphics::HasPictureExtension(name), info.Window);
    if (info.Window) {
      const auto graphic = graphics::GraphicForExtension(name);
      const bool bitmap = dynamic_cast<graphics::TBitmap*>(graphic.get()) != nullptr;
      const bool icon = dynamic_cast<graphics::TIcon*>(graphic.get()) != nullptr;
      const bool metafile = dynamic_cast<graphics::TMetafile*>(graphic.get()) != nullptr;
      EXPECT_EQ(bitmap, c.Kind == TFileKind::Bitmap);
      EXPECT_EQ(icon, c.Kind == TFileKind::Icon);
      EXPECT_EQ(metafile,
                c.Kind == TFileKind::EnhancedMetafile || c.Kind == TFileKind::WindowsMetafile);
    }
    EXPECT_EQ(formats::OutputTypeOf(name) != formats::TOutputType::Unknown, info.ToolWrites);
    if (!c.File.empty()) {
      const bool readByTool = !info.Window;
      EXPECT_EQ(formats::SniffFormat(c.File) != formats::TFormat::Unknown, readByTool);
    }
  }
}

}  // namespace

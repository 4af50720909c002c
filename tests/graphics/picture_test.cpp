/*
 * Exercises TPicture from the outside: files built in a temporary folder are loaded by name, and
 * the resulting graphic type, size or error text is checked. Loading goes from the extension to
 * the opening of the file and then to the format's own checks, and the failure cases are arranged
 * to stop at different points of that path. A failed load must leave the old graphic and raise no
 * change notice. Further tests cover file locks between readers and processes, the Bitmap()
 * accessor that creates a bitmap on demand, and saving.
 */
#include "graphics/picture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "graphics/exceptions.h"
#include "graphics/icon.h"
#include "graphics/metafile.h"
#include "support/bmp_builder.h"
#include "support/metafile_builder.h"
#include "support/temp_dir.h"

namespace {

using graphics::TPicture;
using testing_support::BuildEmf;
using testing_support::BuildIcon;
using testing_support::BuildPlaceableWmf;
using testing_support::TempDir;
using testing_support::WriteFile;
using Bytes = std::vector<std::uint8_t>;

// Turns the outcome into one string, so that tables can hold it. An exception of another family is
// not caught and fails the test.
std::string LoadError(TPicture& picture, const std::string& path) {
  try {
    picture.LoadFromFile(path);
  } catch (const graphics::Exception& error) {
    return error.Message();
  }
  return "loaded";
}

// Blue, green and red of the single pixel, then one padding byte, because BMP rows are filled up
// to a multiple of four bytes.
Bytes OnePixelBmp() {
  testing_support::BmpLayout layout;
  layout.PixelData = {10, 20, 200, 0};
  return testing_support::BuildBmp(layout);
}

// Slash, backslash and colon all end the folder part, so the dot in /a.d/b belongs to a folder and
// yields nothing. The result has no dot and keeps its case.
TEST(ExtensionTest, TextAfterTheLastDotOfTheName) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b.bmp", "bmp"}, {"/a/b.tar.BMP", "BMP"}, {"/a.d/b", ""},    {"C:\\x.y\\z", ""},
      {"C:z.ico", "ico"},  {"noext", ""},           {"trailing.", ""}, {"a:b.c\\d.e", "e"}};
  for (auto [name, extension] : cases) EXPECT_EQ(graphics::ExtensionOf(name), extension) << name;
}

TEST(PictureLoadTest, ChoosesTheGraphicByExtensionInAnyCase) {
  TempDir dir;
  WriteFile(dir.File("a.BMP"), OnePixelBmp());
  WriteFile(dir.File("a.Ico"), BuildIcon(1, {16}));
  // The two metafile kinds are stored under each other's extension, so the header must decide
  // between them.
  WriteFile(dir.File("enhanced.wmf"), BuildEmf());
  WriteFile(dir.File("placeable.emf"), BuildPlaceableWmf());
  TPicture picture;
  picture.LoadFromFile(dir.File("a.BMP"));
  EXPECT_NE(dynamic_cast<graphics::TBitmap*>(picture.Graphic()), nullptr);
  picture.LoadFromFile(dir.File("a.Ico"));
  EXPECT_NE(dynamic_cast<graphics::TIcon*>(picture.Graphic()), nullptr);
  picture.LoadFromFile(dir.File("enhanced.wmf"));
  // The size tells which header was read: the enhanced bounds 0,0 to 9,4,
  // or the placeable box of 1440 x 720 units at 1440 units an inch.
  auto* metafile = dynamic_cast<graphics::TMetafile*>(picture.Graphic());
  ASSERT_NE(metafile, nullptr);
  // The bounds include both edges: 9 - 0 + 1 = 10.
  EXPECT_EQ(metafile->Width(), 10);
  picture.LoadFromFile(dir.File("placeable.emf"));
  metafile = dynamic_cast<graphics::TMetafile*>(picture.Graphic());
  ASSERT_NE(metafile, nullptr);
  // 1440 units at 1440 an inch are one inch, which is 96 pixels at 96 to the inch.
  EXPECT_EQ(metafile->Width(), 96);
}

TEST(PictureLoadTest, FailuresKeepThePreviousGraphic) {
  TempDir dir;
  const auto d = [&](const char* name) { return dir.File(name); };
  WriteFile(d("good.bmp"), OnePixelBmp());
  // Fourteen bytes fill a whole BMP file header, so the read succeeds and the wrong signature is
  // what fails. The next file has the right signature but ends inside the header, which gives the
  // read error instead.
  WriteFile(d("notbm.bmp"), {'X', 'Y', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  WriteFile(d("header.bmp"), {'B', 'M', 0, 0});
  WriteFile(d("short.ico"), {0, 0, 1});
  WriteFile(d("type2.ico"), BuildIcon(2, {16}));
  WriteFile(d("short.emf"), BuildEmf({}, 4000));
  // Keeps 88 bytes, the length of a plain EMF header, and puts zeros in the 20 bytes where an
  // end-of-file record would stand. The length is made up again so that the missing record is
  // found, not a short read.
  WriteFile(d("noeof.emf"), [] {
    Bytes b = BuildEmf();
    b.resize(88);
    b.resize(108, 0);
    return b;
  }());
  WriteFile(d("checksum.wmf"), BuildPlaceableWmf({}, false));
  // Forty bytes are enough to read a header whose key is then wrong; the ten bytes of the next
  // file run out first.
  WriteFile(d("key.wmf"), Bytes(40, 0));
  WriteFile(d("tiny.wmf"), Bytes(10, 0));
  WriteFile(d("huge.emf"), BuildEmf({}, 0xFFFFFFFF));
  std::filesystem::create_directory(d("folder.bmp"));

  const std::pair<std::string, std::string> cases[] = {
      {d("picture.JPG"), "Unbekannte Bilddateierweiterung (.JPG)"},
      {d("missing.jpg"), "Unbekannte Bilddateierweiterung (.jpg)"},  // judged before opening
      {d("noextension"), "Unbekannte Bilddateierweiterung (.)"},
      {dir.Path() + "/dotted.folder/name", "Unbekannte Bilddateierweiterung (.)"},
      {d("missing.bmp"), "Datei " + d("missing.bmp") + " kann nicht geöffnet werden"},
      {d("folder.bmp"), "Datei " + d("folder.bmp") + " kann nicht geöffnet werden"},
      {d("notbm.bmp"), "Bitmap ist ungültig"},
      {d("header.bmp"), "Stream-Read-Fehler"},
      {d("short.ico"), "Stream-Read-Fehler"},
      {d("type2.ico"), "Ungültiges Symbol"},
      {d("short.emf"), "Stream-Read-Fehler"},
      {d("noeof.emf"), "Metadatei ist ungültig"},
      {d("checksum.wmf"), "Metadatei ist ungültig"},
      {d("key.wmf"), "Metadatei ist ungültig"},
      {d("tiny.wmf"), "Stream-Read-Fehler"},
      {d("huge.emf"), "Stream-Read-Fehler"},  // a short file, whatever size it claims
  };
  for (const auto& [path, message] : cases) {
    TPicture picture;
    picture.LoadFromFile(d("good.bmp"));
    graphics::TGraphic* before = picture.Graphic();
    int changes = 0;
    // Set after the good load, so that the counter sees the failing load alone.
    picture.OnChange = [&] { ++changes; };
    EXPECT_EQ(LoadError(picture, path), message) << path;
    // The same address means the old object was kept, not replaced by an equal one.
    EXPECT_EQ(picture.Graphic(), before) << path;
    EXPECT_EQ(changes, 0) << path;
  }
}

TEST(PictureLoadTest, MetafileLargerThanTheWholeFileLimitIsRefused) {
  // Four bytes above 64 MiB. The buffer is really grown to the size the header claims, so the
  // refusal comes from the limit and not from a short read.
  const std::uint32_t size = (64u << 20) + 4;
  Bytes emf = BuildEmf({}, size);
  emf.resize(size, 0);
  graphics::TMemoryStream stream(emf);
  TPicture picture;
  try {
    picture.LoadFromStream(stream, "big.emf");
    ADD_FAILURE() << "loaded";
  } catch (const graphics::EInvalidGraphic& error) {
    EXPECT_EQ(error.Message(), "Metadatei ist ungültig");
  }
  EXPECT_EQ(picture.Graphic(), nullptr);
}

TEST(PictureLoadTest, RefusesWhatIsNotARegularFileWithoutHanging) {
  TempDir dir;
  // Opening a pipe that has no writer normally blocks, and /dev/zero has no end to read up to.
  // Either would hang the test if the kind of file were not judged first.
  const std::string fifo = dir.File("pipe.bmp");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TPicture picture;
  EXPECT_EQ(LoadError(picture, fifo), "Datei " + fifo + " kann nicht geöffnet werden");
  const std::string device = dir.File("zero.bmp");
  std::filesystem::create_symlink("/dev/zero", device);
  EXPECT_EQ(LoadError(picture, device), "Datei " + device + " kann nicht geöffnet werden");
}

TEST(PictureLoadTest, FileLockedByAnotherProcessCannotBeOpened) {
  TempDir dir;
  const std::string path = dir.File("held.bmp");
  WriteFile(path, OnePixelBmp());
  // The child reports through this pipe once it holds the lock; without it the parent might load
  // the file too early.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(path.c_str(), O_RDONLY);
    flock(fd, LOCK_EX);
    char c = 'x';
    [[maybe_unused]] auto n = write(ready[1], &c, 1);
    pause();
    // _exit leaves without running the destructors and exit handlers copied from the parent.
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  TPicture picture;
  EXPECT_EQ(LoadError(picture, path), "Datei " + path + " kann nicht geöffnet werden");
  kill(child, SIGKILL);
  // The lock goes when the dead child's descriptor is closed, so the parent waits for its end
  // before trying again.
  waitpid(child, nullptr, 0);
  EXPECT_EQ(LoadError(picture, path), "loaded");
}

TEST(PictureLoadTest, TwoReadersOfOneFileDoNotShutEachOtherOut) {
  TempDir dir;
  const std::string path = dir.File("shared.bmp");
  WriteFile(path, OnePixelBmp());
  // flock treats two opens as two holders even within one process, so readers that took exclusive
  // locks would fail here.
  graphics::TFileStream first(path);
  TPicture picture;
  EXPECT_EQ(LoadError(picture, path), "loaded");
}

// Zero bytes count as an empty picture, whereas the four-byte header.bmp above is a read error.
TEST(PictureLoadTest, EmptyBitmapFileGivesAnEmptyBitmap) {
  TempDir dir;
  WriteFile(dir.File("empty.bmp"), {});
  TPicture picture;
  picture.LoadFromFile(dir.File("empty.bmp"));
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_TRUE(picture.Graphic()->Empty());
}

TEST(PictureBitmapTest, ReplacesAnythingButABitmapByAnEmptyOne) {
  TempDir dir;
  WriteFile(dir.File("a.ico"), BuildIcon(1, {16}));
  TPicture picture;
  int changes = 0;
  picture.OnChange = [&] { ++changes; };
  EXPECT_TRUE(picture.Bitmap().Empty());  // no graphic before
  EXPECT_EQ(changes, 1);
  graphics::TBitmap* first = &picture.Bitmap();
  EXPECT_EQ(&picture.Bitmap(), first);  // a bitmap stays
  EXPECT_EQ(changes, 1);
  picture.LoadFromFile(dir.File("a.ico"));
  // The icon is dropped, not converted: asking for Bitmap() on another kind of graphic loses its
  // contents.
  EXPECT_TRUE(picture.Bitmap().Empty());
  EXPECT_NE(dynamic_cast<graphics::TBitmap*>(picture.Graphic()), nullptr);
}

TEST(PictureSaveTest, NoGraphicWritesNothing) {
  TempDir dir;
  TPicture picture;
  picture.SaveToFile(dir.File("none.bmp"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.bmp")));
}

TEST(PictureSaveTest, ABitmapIsWrittenAsBmpWhateverTheName) {
  TempDir dir;
  WriteFile(dir.File("in.bmp"), OnePixelBmp());
  TPicture picture;
  picture.LoadFromFile(dir.File("in.bmp"));
  picture.Bitmap().SetPixelFormat(graphics::pf32bit);
  for (const char* name : {"out.ico", "out"}) {
    picture.SaveToFile(dir.File(name));
    const auto file = testing_support::ReadFile(dir.File(name));
    // 54 bytes of headers and one 4-byte pixel make 58. Byte 28 is the low byte of the bit count,
    // so 32 there shows that the new pixel format reached the file.
    ASSERT_EQ(file.size(), 58u) << name;
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[28], 32);
  }
}

}  // namespace

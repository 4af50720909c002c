// A save whose file cannot be closed: on some file systems (network ones, a
// disk that fails late) the error of a write shows only when the file is
// closed. The old file must survive it whole and no temporary may stay.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/exceptions.h"
#include "graphics/picture.h"
#include "graphics/safe_file.h"
#include "stereo/commands.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// A 1 x 1 frame without colour table makes a file of 58 bytes.
constexpr std::size_t kFrameFileBytes = 58;
std::size_t g_bytesToGo = 0;

// Writes for real; once the whole file is written the descriptor is taken
// away, so that the close which follows fails as a late I/O error would.
long WriteThenLoseTheFile(int fd, const void* data, std::size_t count) {
  const long written = ::write(fd, data, count);
  if (written > 0) g_bytesToGo -= static_cast<std::size_t>(written);
  if (g_bytesToGo == 0) ::close(fd);
  return written;
}

TEST(SaveFaultTest, ErrorOnCloseKeepsTheOldFile) {
  TempDir dir;
  testing_support::BmpSpec spec;
  spec.PixelData = {10, 20, 200, 0};
  WriteFile(dir.File("in.bmp"), testing_support::BuildBmp(spec));
  graphics::TPicture left, right;
  stereo::SplitAnaglyph(left, right, dir.File("in.bmp"));

  const std::vector<std::uint8_t> old = {'o', 'l', 'd', 0, 1, 2};
  const std::string target = dir.File("frame.bmp");
  WriteFile(target, old);
  g_bytesToGo = kFrameFileBytes;
  graphics::SetWriteFunctionForTesting(&WriteThenLoseTheFile);
  std::string message = "no error";
  try {
    stereo::SaveFrame(left, target);
  } catch (const graphics::Exception& error) {
    message = error.Message();
  }
  graphics::SetWriteFunctionForTesting(nullptr);

  EXPECT_EQ(g_bytesToGo, 0u);  // every write went through; only the close failed
  EXPECT_EQ(message, "Stream-Write-Fehler");
  EXPECT_EQ(ReadFile(target), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            2);  // in.bmp and frame.bmp: no temporary
}

}  // namespace

// Saves that fail late or for want of rights: the old file must survive
// whole and no temporary may stay.

#include <gtest/gtest.h>
#include <sys/wait.h>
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
  testing_support::BmpLayout layout;
  layout.PixelData = {10, 20, 200, 0};
  WriteFile(dir.File("in.bmp"), testing_support::BuildBmp(layout));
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

// Root may write into any folder, so the folder's owner alone cannot keep it
// out; a child that has become an ordinary user can show the refusal. (As an
// ordinary user the save-file tests show it directly.)
TEST(SaveFaultTest, FolderWithoutWritePermissionForAnOrdinaryUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  constexpr uid_t kNobody = 65534;
  TempDir dir;
  const std::string folder = dir.File("locked");
  std::filesystem::create_directory(folder);
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  const std::string target = folder + "/frame.bmp";
  WriteFile(target, old);
  std::filesystem::permissions(target, std::filesystem::perms(0666));
  std::filesystem::permissions(folder, std::filesystem::perms(0555));
  std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));

  int result[2];
  ASSERT_EQ(::pipe(result), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    std::string message = "no error";
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(2);
    const std::string bytes = "new";
    const std::span<const std::byte> piece = std::as_bytes(std::span(bytes));
    try {
      graphics::ReplaceFile(target, std::span(&piece, 1));
    } catch (const graphics::Exception& error) {
      message = error.Message();
    }
    [[maybe_unused]] const auto n = ::write(result[1], message.data(), message.size());
    _exit(0);
  }
  ::close(result[1]);
  std::string message;
  char buffer[256];
  for (long n; (n = ::read(result[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  ::close(result[0]);
  int status = 0;
  ::waitpid(child, &status, 0);

  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(message, "Datei " + target + " kann nicht erstellt werden");
  EXPECT_EQ(ReadFile(target), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace

/*
 * Moves bytes from scratch files to standard output and makes the folders outputs need. The pair
 * for standard output is filled through its scratch descriptor, then read back in chunks and
 * passed to the shared write loop. System errors leave as graphics exceptions.
 */
#include "output_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "command_line.h"
#include "graphics/exceptions.h"
#include "graphics/safe_file.h"

namespace cli {
namespace {

std::string ScratchFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

}  // namespace

TScratchFile::TScratchFile() : fd_(graphics::OpenScratchFile(ScratchFolder())) {
  if (fd_ < 0) throw graphics::EFCreateError(kStandardStream, errno);
}

TScratchFile::~TScratchFile() {
  if (fd_ >= 0) ::close(fd_);
}

void WriteAll(int fd, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t put = ::write(fd, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    // A write that takes nothing sets no errno, so ENOSPC is given as the reason instead of
    // looping forever.
    if (put <= 0) throw graphics::EWriteError(kStandardStream, put < 0 ? errno : ENOSPC);
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
}

void TStandardOutputFile::CopyToStandardOutput() const {
  std::vector<std::uint8_t> buffer(1 << 20);
  for (off_t at = 0;;) {
    // Reads at its own offset, so where the writers left the descriptor's position does not
    // matter.
    const ssize_t got = ::pread(file_.Fd(), buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw graphics::EReadError(errno);
    if (got == 0) return;
    at += got;
    WriteAll(STDOUT_FILENO, buffer.data(), static_cast<std::size_t>(got));
  }
}

void MakeFolders(const Job& job) {
  for (const Output& output : job.Outputs) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(output.Name).parent_path();
    // An existing folder is no error.
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    if (error) throw graphics::EFCreateError(output.Name, error.value());
  }
}

}  // namespace cli

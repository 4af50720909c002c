/*
 * Finds the folder of an open descriptor's file through /proc, opens a scratch file there and
 * holds it until destruction.
 */
#include "formats/scratch_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>

#include "graphics/exceptions.h"
#include "graphics/safe_file.h"

namespace formats {
namespace {

std::string FolderOf(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string path(PATH_MAX, '\0');
  const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
  // A pipe's link reads like "pipe:[123]", with no leading slash and so no folder.
  if (length <= 0 || path[0] != '/') return "/tmp";
  path.resize(static_cast<std::size_t>(length));
  // At least one character stays: "/data/a.tif" gives "/data", "/a.tif" gives "/".
  return path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
}

}  // namespace

TScratchFile::TScratchFile(int outputFd) : fd_(graphics::OpenScratchFile(FolderOf(outputFd))) {
  if (fd_ < 0) throw graphics::EWriteError({}, errno);
}

TScratchFile::~TScratchFile() { ::close(fd_); }

}  // namespace formats

#include "graphics/folder_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

namespace graphics {
namespace {

constexpr char kMarker[] = ".stereo-";
constexpr std::size_t kUniqueLength = 6;

std::string FolderOf(const std::string& target) {
  const std::filesystem::path folder = std::filesystem::path(target).parent_path();
  return folder.empty() ? "." : folder.string();
}

int Flock(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

// The folder's own lock, or the lock file's where the filesystem takes no
// lock on a folder (NFS emulates flock with byte-range locks, which need a
// file open for writing). -1 when neither can be had: the commit goes on
// unlocked rather than failing a save over a missing lock service.
int LockFolder(int folderFd) {
  if (Flock(folderFd, LOCK_EX) == 0) return folderFd;
  const int lockFd =
      ::openat(folderFd, ".stereo.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  ::close(folderFd);
  if (lockFd < 0) return -1;
  if (Flock(lockFd, LOCK_EX) != 0) {
    ::close(lockFd);
    return -1;
  }
  return lockFd;
}

// Folders this process has already cleared of stale temporaries, by name
// as well as inode: a folder removed in the run may give its inode to a new one.
std::mutex g_clearedLock;
std::set<std::tuple<std::string, dev_t, ino_t>> g_cleared;

bool FirstVisit(const std::string& name, const struct stat& folder) {
  std::lock_guard lock(g_clearedLock);
  return g_cleared.emplace(name, folder.st_dev, folder.st_ino).second;
}

}  // namespace

TFolderLocks::TFolderLocks(const std::vector<std::string>& targets) {
  struct Folder {
    std::string Name;
    int Fd;
    struct stat Info;
  };
  std::vector<Folder> folders;
  for (const std::string& target : targets) {
    const std::string name = FolderOf(target);
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;  // the commit itself reports the missing folder
    struct stat info {};
    ::fstat(fd, &info);
    const bool seen = std::any_of(folders.begin(), folders.end(), [&](const Folder& f) {
      return f.Info.st_dev == info.st_dev && f.Info.st_ino == info.st_ino;
    });
    if (seen) {
      ::close(fd);
    } else {
      folders.push_back({name, fd, info});
    }
  }
  std::sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) {
    return std::pair(a.Info.st_dev, a.Info.st_ino) < std::pair(b.Info.st_dev, b.Info.st_ino);
  });
  for (const Folder& folder : folders) {
    const int held = LockFolder(folder.Fd);
    if (held >= 0) fds_.push_back(held);
    if (FirstVisit(folder.Name, folder.Info)) RemoveStaleTemporaries(folder.Name);
  }
}

TFolderLocks::~TFolderLocks() {
  // Closing the descriptor releases its lock.
  for (const int fd : fds_) ::close(fd);
}

std::string TemporaryNameFor(const std::string& target, const std::string& unique) {
  return FolderOf(target) + "/." +
         std::filesystem::path(target).filename().string().substr(0, 200) + kMarker +
         std::to_string(::getpid()) + "-" + unique;
}

bool IsTemporaryName(const std::string& fileName) {
  if (fileName.size() < 2 || fileName[0] != '.') return false;
  const std::size_t marker = fileName.rfind(kMarker);
  if (marker == std::string::npos || marker == 0) return false;
  const std::size_t pid = marker + sizeof kMarker - 1;
  const std::size_t dash = fileName.find('-', pid);
  if (dash == std::string::npos || dash == pid) return false;
  const bool digits = std::all_of(fileName.begin() + static_cast<std::ptrdiff_t>(pid),
                                  fileName.begin() + static_cast<std::ptrdiff_t>(dash),
                                  [](char c) { return c >= '0' && c <= '9'; });
  return digits && fileName.size() - dash - 1 == kUniqueLength;
}

void RemoveStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    const int fd = ::openat(::dirfd(dir), entry->d_name,
                            O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    // Only a regular file that no process holds: its owner is gone.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && Flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace graphics

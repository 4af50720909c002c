#include "graphics/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/exceptions.h"

namespace graphics {
namespace {

long SystemWrite(int fd, const void* data, std::size_t count) { return ::write(fd, data, count); }
int SystemSync(int fd) { return ::fsync(fd); }

WriteFunction g_write = &SystemWrite;
SyncFunction g_sync = &SystemSync;

}  // namespace

int OpenScratchFile(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = folder + "/.stereo-scratch-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

std::string ResolveLinks(const std::string& fileName) {
  std::error_code error;
  std::filesystem::path path = fileName;
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(path, error); ++hops) {
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path.string();
}

namespace {

// Like the share-deny create it stands in for, a target that exists must be
// a writable regular file; the read-only bits count even for root.
void CheckTarget(const std::string& target, const std::string& shownName, struct stat* existing,
                 bool* exists) {
  *exists = ::stat(target.c_str(), existing) == 0;
  if (!*exists) return;
  if (!S_ISREG(existing->st_mode) || (existing->st_mode & 0222) == 0 ||
      ::access(target.c_str(), W_OK) != 0) {
    throw EFCreateError(shownName);
  }
}

// The umask can only be read by setting it, and it belongs to the whole
// process: read it once, from /proc where it is shown, so that savers on
// several threads never see each other's temporary value.
mode_t ReadUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

mode_t ProcessUmask() {
  static const mode_t mask = ReadUmask();
  return mask;
}

bool WriteAll(int fd, std::span<const std::byte> piece) {
  while (!piece.empty()) {
    const long n = g_write(fd, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    piece = piece.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

bool WriteAllAt(int fd, std::span<const std::byte> piece, std::uint64_t offset) {
  while (!piece.empty()) {
    const ssize_t n = ::pwrite(fd, piece.data(), piece.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    piece = piece.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

int Sync(int fd) {
  int result;
  do {
    result = g_sync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Makes a rename durable: the folder's entry reaches the disk too.
void SyncFolderOf(const std::string& target) {
  const std::filesystem::path folder = std::filesystem::path(target).parent_path();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The file is already in place; a folder that cannot be flushed (some
  // network filesystems refuse) does not make the save a failure.
  [[maybe_unused]] const int ignored = Sync(fd);
  ::close(fd);
}

std::string TemporaryPattern(const std::string& target) {
  const std::filesystem::path folder = std::filesystem::path(target).parent_path();
  return (folder.empty() ? std::filesystem::path(".") : folder).string() + "/." +
         std::filesystem::path(target).filename().string().substr(0, 200) + ".XXXXXX";
}

}  // namespace

// The process's pending temporaries. One lock guards the list, the commits
// and the abandoning, so an interrupt never lands between two renames of
// one input.
struct TPendingFile::Entry {
  std::vector<char> Name;  // NUL-terminated temporary name
  bool Gone = false;       // removed by AbandonAllPendingFiles
};

namespace {

std::mutex g_pendingLock;
std::list<TPendingFile::Entry>& PendingList() {
  static std::list<TPendingFile::Entry> list;
  return list;
}
bool g_abandoned = false;

}  // namespace

void SetWriteFunctionForTesting(WriteFunction write) { g_write = write ? write : &SystemWrite; }
void SetSyncFunctionForTesting(SyncFunction sync) { g_sync = sync ? sync : &SystemSync; }

TPendingFile::TPendingFile(const std::string& fileName)
    : fileName_(fileName), target_(ResolveLinks(fileName)) {
  struct stat existing {};
  CheckTarget(target_, fileName, &existing, &replaces_);
  const std::string pattern = TemporaryPattern(target_);
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  {
    std::lock_guard lock(g_pendingLock);
    if (g_abandoned) throw EFCreateError(fileName);
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) throw EFCreateError(fileName);
    entry_ = &PendingList().emplace_back(Entry{std::move(name), false});
  }
  // mkostemp makes the file 0600; a replaced file keeps its own mode, a new
  // one gets what the user's umask allows.
  ::fchmod(fd_, replaces_ ? existing.st_mode & 07777 : 0666 & ~ProcessUmask());
  if (replaces_) {
    // Keeping the owner needs privileges we may lack; a failure is harmless.
    [[maybe_unused]] const int ignored = ::fchown(fd_, existing.st_uid, existing.st_gid);
  }
}

TPendingFile::~TPendingFile() {
  if (fd_ >= 0) ::close(fd_);
  std::lock_guard lock(g_pendingLock);
  if (!entry_) return;  // committed
  if (!entry_->Gone) ::unlink(entry_->Name.data());
  PendingList().remove_if([this](const Entry& entry) { return &entry == entry_; });
}

void TPendingFile::Write(std::span<const std::byte> bytes) {
  if (!WriteAll(fd_, bytes)) throw EWriteError();
}

void TPendingFile::WriteAt(std::span<const std::byte> bytes, std::uint64_t offset) {
  if (!WriteAllAt(fd_, bytes, offset)) throw EWriteError();
}

void TPendingFile::Finish() {
  // A new file that replaced nothing loses nothing in a power loss: only a
  // replacement needs its data on the disk before the rename.
  const bool synced = !replaces_ || Sync(fd_) == 0;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 || !synced) throw EWriteError();
}

void CommitTogether(std::span<TPendingFile* const> files) {
  {
    std::lock_guard lock(g_pendingLock);
    for (TPendingFile* file : files) {
      if (g_abandoned || file->entry_->Gone ||
          ::rename(file->entry_->Name.data(), file->target_.c_str()) != 0) {
        throw EFCreateError(file->fileName_);
      }
      PendingList().remove_if([file](const auto& entry) { return &entry == file->entry_; });
      file->entry_ = nullptr;
    }
  }
  for (TPendingFile* file : files) {
    if (file->replaces_) SyncFolderOf(file->target_);
  }
}

void AbandonAllPendingFiles() {
  std::lock_guard lock(g_pendingLock);
  g_abandoned = true;
  for (TPendingFile::Entry& entry : PendingList()) {
    if (!entry.Gone) ::unlink(entry.Name.data());
    entry.Gone = true;
  }
}

void ReplaceFile(const std::string& fileName, std::span<const std::span<const std::byte>> pieces) {
  TPendingFile file(fileName);
  for (const auto& piece : pieces) file.Write(piece);
  file.Finish();
  TPendingFile* const one[] = {&file};
  CommitTogether(one);
}

}  // namespace graphics

#include "graphics/safe_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "graphics/exceptions.h"
#include "graphics/folder_lock.h"
#include "graphics/positioned_write.h"

namespace graphics {
namespace {

long SystemWrite(int fd, const void* data, std::size_t count) { return ::write(fd, data, count); }
int SystemSync(int fd) { return ::fsync(fd); }

WriteFunction g_write = &SystemWrite;
SyncFunction g_sync = &SystemSync;
bool g_unnamedTemporaries = true;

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
  if (S_ISDIR(existing->st_mode)) throw EFCreateError(shownName, EISDIR);
  if (!S_ISREG(existing->st_mode)) throw EFCreateError(shownName);
  if ((existing->st_mode & 0222) == 0) throw EFCreateError(shownName, EACCES);
  if (::access(target.c_str(), W_OK) != 0) throw EFCreateError(shownName, errno);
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

// False when a write stores nothing; `error` is then its errno, or 0 when
// it gave none.
bool WriteAll(int fd, std::span<const std::byte> piece, int* error) {
  while (!piece.empty()) {
    const long n = g_write(fd, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = n < 0 ? errno : 0;
      return false;
    }
    piece = piece.subspan(static_cast<std::size_t>(n));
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

// A temporary nobody else can open, and that vanishes with the process if it
// is killed: an unnamed file in the target's folder, named only at commit.
// Where the filesystem has no unnamed files, a recognisable name instead.
// Either way the owner holds an flock on it while it lives, which is how a
// later run tells a killed owner's file from a live one's.
int OpenTemporary(const std::string& target, std::vector<char>* name) {
  const std::filesystem::path folder = std::filesystem::path(target).parent_path();
  int fd = -1;
  errno = EOPNOTSUPP;
  if (g_unnamedTemporaries) {
    fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  }
  if (fd < 0 && errno != ENOENT && errno != ENOTDIR && errno != EACCES) {
    const std::string pattern = TemporaryNameFor(target, "XXXXXX");
    name->assign(pattern.begin(), pattern.end());
    name->push_back('\0');
    fd = ::mkostemp(name->data(), O_CLOEXEC);
    if (fd < 0) name->clear();
  }
  if (fd >= 0) ::flock(fd, LOCK_EX);
  return fd;
}

// A new name beside `target` made by `make` (a link or a rename to it),
// retried until the name is free. False when `make` fails otherwise.
template <class Make>
bool MakeUniqueName(const std::string& target, std::string* made, Make make) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::minstd_rand random(static_cast<unsigned>(::getpid()) ^
                                       static_cast<unsigned>(std::random_device{}()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string unique(6, 'a');
    for (char& c : unique) c = kLetters[random() % (sizeof kLetters - 1)];
    *made = TemporaryNameFor(target, unique);
    if (make(made->c_str()) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

// The process's pending temporaries. One lock guards the list, the commits
// and the abandoning, so an interrupt never lands between two renames of
// one input.
struct TPendingFile::Entry {
  std::vector<char> Name;  // NUL-terminated temporary name; empty while unnamed
  bool Gone = false;       // removed by AbandonAllPendingFiles, or put in place
};

namespace {

std::mutex g_pendingLock;
std::list<TPendingFile::Entry>& PendingList() {
  static std::list<TPendingFile::Entry> list;
  return list;
}
bool g_abandoned = false;
CommitStepFunction g_commitStep = nullptr;

void RemoveNamed(TPendingFile::Entry& entry) {
  if (!entry.Gone && !entry.Name.empty()) ::unlink(entry.Name.data());
  entry.Gone = true;
}

}  // namespace

void SetWriteFunctionForTesting(WriteFunction write) { g_write = write ? write : &SystemWrite; }
void SetSyncFunctionForTesting(SyncFunction sync) { g_sync = sync ? sync : &SystemSync; }
void SetCommitStepForTesting(CommitStepFunction step) { g_commitStep = step; }
void SetUnnamedTemporariesForTesting(bool allowed) { g_unnamedTemporaries = allowed; }

TPendingFile::TPendingFile(const std::string& fileName)
    : fileName_(fileName), target_(ResolveLinks(fileName)) {
  struct stat existing {};
  CheckTarget(target_, fileName, &existing, &replaces_);
  std::vector<char> name;
  {
    std::lock_guard lock(g_pendingLock);
    if (g_abandoned) throw EFCreateError(fileName);
    fd_ = OpenTemporary(target_, &name);
    if (fd_ < 0) throw EFCreateError(fileName, errno);
    entry_ = &PendingList().emplace_back(Entry{std::move(name), false});
  }
  // The temporary starts as 0600; a replaced file keeps its own mode, a new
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
  RemoveNamed(*entry_);
  PendingList().remove_if([this](const Entry& entry) { return &entry == entry_; });
}

void TPendingFile::Write(std::span<const std::byte> bytes) {
  int error = 0;
  if (!WriteAll(fd_, bytes, &error)) throw EWriteError(fileName_, error);
}

void TPendingFile::WriteAt(std::span<const std::byte> bytes, std::uint64_t offset) {
  if (!WriteAllAt(fd_, bytes.data(), bytes.size(), offset)) throw EWriteError(fileName_, errno);
}

void TPendingFile::Finish() {
  // A new file that replaced nothing loses nothing in a power loss: only a
  // replacement needs its data on the disk before the rename.
  if (replaces_ && Sync(fd_) != 0) throw EWriteError(fileName_, errno);
  // The file stays open until the commit: an unnamed one to be linked into
  // its folder, a named one to keep the flock that marks its owner alive.
}

void TPendingFile::CloseTemporary() {
  const int fd = fd_;
  fd_ = -1;
  // Some filesystems (NFS) report a failed write only here.
  if (::close(fd) != 0) throw EWriteError(fileName_, errno);
}

// One commit's steps so far, undone in reverse when a later step fails.
class TCommit {
 public:
  TCommit() = default;
  ~TCommit() {
    if (!done_) RollBack();
  }
  TCommit(const TCommit&) = delete;
  TCommit& operator=(const TCommit&) = delete;

  void Place(TPendingFile& file) {
    const std::string& target = file.target_;
    TPendingFile::Entry& entry = *file.entry_;
    const bool exists = ::access(target.c_str(), F_OK) == 0;
    if (entry.Name.empty()) {
      // A new output is the unnamed file linked in under its name: no moment
      // where a temporary name exists for a kill to leave behind.
      if (!exists && file.LinkTemporaryTo(target.c_str()) == 0) {
        Placed(file, {target, ""});
        file.CloseTemporary();
        return;
      }
      file.NameTemporary();
    }
    // The old file stays reachable under a temporary name until the whole
    // commit has succeeded.
    std::string backup;
    if (exists && !MakeUniqueName(target, &backup,
                                  [&](const char* name) { return ::link(target.c_str(), name); })) {
      // Without hard links (FAT), the old file is moved aside instead.
      if (!MakeUniqueName(target, &backup,
                          [&](const char* name) { return ::rename(target.c_str(), name); })) {
        throw EFCreateError(file.FileName(), errno);
      }
    }
    if (::rename(entry.Name.data(), target.c_str()) != 0) {
      const int error = errno;
      if (!backup.empty()) ::rename(backup.c_str(), target.c_str());
      throw EFCreateError(file.FileName(), error);
    }
    Placed(file, {target, backup});
    file.CloseTemporary();
  }

  // Every output is in place: the old files go for good.
  void Succeed() {
    done_ = true;
    for (const Step& step : placed_) {
      if (!step.Backup.empty()) ::unlink(step.Backup.c_str());
    }
  }

 private:
  struct Step {
    std::string Target, Backup;
  };

  void Placed(TPendingFile& file, Step step) {
    file.entry_->Gone = true;
    placed_.push_back(std::move(step));
    if (g_commitStep) g_commitStep(file.FileName());
  }

  void RollBack() {
    for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) {
      if (it->Backup.empty()) {
        ::unlink(it->Target.c_str());
      } else {
        ::rename(it->Backup.c_str(), it->Target.c_str());
      }
    }
  }

  std::vector<Step> placed_;
  bool done_ = false;
};

int TPendingFile::LinkTemporaryTo(const char* name) const {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
  return ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW);
}

// Gives an unnamed temporary a name beside the target, to be renamed over it.
void TPendingFile::NameTemporary() {
  std::string name;
  if (!MakeUniqueName(target_, &name, [&](const char* to) { return LinkTemporaryTo(to); })) {
    throw EFCreateError(fileName_, errno);
  }
  entry_->Name.assign(name.begin(), name.end());
  entry_->Name.push_back('\0');
}

void CommitTogether(std::span<TPendingFile* const> files) {
  std::vector<std::string> targets;
  for (const TPendingFile* file : files) targets.push_back(file->target_);
  // Outside the process's own lock: waiting for another process's commit
  // must not hold up an interrupt.
  const TFolderLocks folders(targets);
  {
    std::lock_guard lock(g_pendingLock);
    for (TPendingFile* file : files) {
      if (g_abandoned || file->entry_->Gone) throw EFCreateError(file->fileName_);
    }
    try {
      TCommit commit;
      for (TPendingFile* file : files) commit.Place(*file);
      commit.Succeed();
    } catch (...) {
      // Rolled back: the temporaries named for the commit go as well.
      for (TPendingFile* file : files) RemoveNamed(*file->entry_);
      throw;
    }
    for (TPendingFile* file : files) {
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
  for (TPendingFile::Entry& entry : PendingList()) RemoveNamed(entry);
}

void ReplaceFile(const std::string& fileName, std::span<const std::span<const std::byte>> pieces) {
  TPendingFile file(fileName);
  for (const auto& piece : pieces) file.Write(piece);
  file.Finish();
  TPendingFile* const one[] = {&file};
  CommitTogether(one);
}

}  // namespace graphics

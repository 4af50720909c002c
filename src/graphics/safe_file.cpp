#include "graphics/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/exceptions.h"

namespace graphics {
namespace {

long SystemWrite(int fd, const void* data, std::size_t count) { return ::write(fd, data, count); }

WriteFunction g_write = &SystemWrite;

// A symbolic link is replaced by writing through to what it points at.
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

class TemporaryFile {
 public:
  TemporaryFile(const std::string& target, const std::string& shownName) {
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    std::string pattern = (folder.empty() ? std::filesystem::path(".") : folder).string() + "/." +
                          std::filesystem::path(target).filename().string().substr(0, 200) +
                          ".XXXXXX";
    name_.assign(pattern.begin(), pattern.end());
    name_.push_back('\0');
    fd_ = ::mkostemp(name_.data(), O_CLOEXEC);
    if (fd_ < 0) throw EFCreateError(shownName);
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(name_.data());
  }
  int Fd() const { return fd_; }
  const char* Name() const { return name_.data(); }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  void Committed() { committed_ = true; }

 private:
  std::vector<char> name_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace

void SetWriteFunctionForTesting(WriteFunction write) { g_write = write ? write : &SystemWrite; }

void ReplaceFile(const std::string& fileName, std::span<const std::span<const std::byte>> pieces) {
  const std::string target = ResolveLinks(fileName);
  struct stat existing {};
  bool exists = false;
  CheckTarget(target, fileName, &existing, &exists);

  TemporaryFile temporary(target, fileName);
  // mkostemp makes the file 0600; a replaced file keeps its own mode, a new
  // one gets what the user's umask allows.
  const mode_t mode = exists ? existing.st_mode & 07777 : 0666 & ~ProcessUmask();
  ::fchmod(temporary.Fd(), mode);
  if (exists) {
    // Keeping the owner needs privileges we may lack; a failure is harmless.
    [[maybe_unused]] const int ignored = ::fchown(temporary.Fd(), existing.st_uid, existing.st_gid);
  }

  for (const auto& piece : pieces) {
    if (!WriteAll(temporary.Fd(), piece)) throw EWriteError();
  }
  if (!temporary.Close()) throw EWriteError();
  if (::rename(temporary.Name(), target.c_str()) != 0) throw EFCreateError(fileName);
  temporary.Committed();
}

}  // namespace graphics

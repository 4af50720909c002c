#pragma once
// Replacing a file without ever leaving it half written: the bytes go to a
// temporary file beside the target (unnamed where the filesystem allows, so
// a killed process leaves nothing), which is renamed over it once complete.
// When the target exists, the new data is flushed to the disk before the
// rename and the folder after it, so a power loss leaves the old file or the
// new one, never an empty one.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "graphics/byte_output.h"

namespace graphics {

// One output on its way: a temporary file beside the target, removed again
// unless it is committed. Every pending file is known to the process, so the
// batch tool can remove them all when it is interrupted.
class TPendingFile final : public TByteOutput {
 public:
  // Checks the target (it must be creatable; an existing one a writable
  // regular file) and creates the temporary: EFCreateError otherwise,
  // naming `fileName`. A symbolic link is followed to what it points at.
  explicit TPendingFile(const std::string& fileName);
  ~TPendingFile() override;  // abandons the file unless committed
  TPendingFile(const TPendingFile&) = delete;
  TPendingFile& operator=(const TPendingFile&) = delete;

  // The temporary's descriptor, open for reading and writing at offset 0.
  int Fd() const { return fd_; }
  const std::string& FileName() const { return fileName_; }

  // Writes all of `bytes` at the current offset, or at `offset`:
  // EWriteError when a write stores fewer bytes.
  void Write(std::span<const std::byte> bytes) override;
  void WriteAt(std::span<const std::byte> bytes, std::uint64_t offset) override;

  // The data is complete: flushed to the disk when it replaces a file.
  // EWriteError when that fails. Not yet visible under its name.
  void Finish();

  struct Entry;  // the process's record of the temporary

 private:
  friend void CommitTogether(std::span<TPendingFile* const> files);
  friend class TCommit;
  int LinkTemporaryTo(const char* name) const;
  void NameTemporary();
  void CloseTemporary();
  std::string fileName_;
  std::string target_;
  bool replaces_ = false;
  int fd_ = -1;
  Entry* entry_ = nullptr;
};

// Puts every finished file in place of its target, all or none: under an
// exclusive lock on each target's folder, so that commits of other processes
// into the same folders come wholly before or after; in one step that
// AbandonAllPendingFiles never splits; and when a step fails, the targets
// already replaced get their old files back. Then flushes the folders of the
// ones that replaced a file. EFCreateError naming the file that could not be
// put in place, EWriteError when a temporary's data failed to close.
void CommitTogether(std::span<TPendingFile* const> files);

// Removes every pending temporary of the process and makes later commits
// fail; for the batch tool's interrupt handling, from an ordinary thread.
// Waits for a CommitTogether in progress, so no input is left half renamed.
void AbandonAllPendingFiles();

// An unnamed file in `folder` for scratch data, gone once it is closed
// (O_TMPFILE; where a filesystem has none, a named one unlinked at once).
// Its descriptor, or -1 when none can be made.
int OpenScratchFile(const std::string& folder);

// The file a save through `fileName` replaces: a symbolic link is written
// through to what it points at, even where that does not exist yet.
std::string ResolveLinks(const std::string& fileName);

// The pieces are written in order, each with one write call where the system
// allows. EFCreateError when the target cannot be made or is not writable,
// EWriteError when a write stores fewer bytes or the close fails. On failure
// the temporary file is removed and an existing target keeps every byte.
// An existing target keeps its permissions; a symbolic link is followed.
void ReplaceFile(const std::string& fileName, std::span<const std::span<const std::byte>> pieces);

// Test seams: when set, called in place of write(2) for the file's data and
// in place of fsync(2) for the flushes (of the file and of its folder).
using WriteFunction = long (*)(int fd, const void* data, std::size_t count);
void SetWriteFunctionForTesting(WriteFunction write);
using SyncFunction = int (*)(int fd);
void SetSyncFunctionForTesting(SyncFunction sync);
// Test seam: when set, called in a commit after each target is put in place,
// with the commit's locks held; its file name as given.
using CommitStepFunction = void (*)(const std::string& fileName);
void SetCommitStepForTesting(CommitStepFunction step);
// Test seam: false makes every temporary a named one, as on filesystems
// without O_TMPFILE.
void SetUnnamedTemporariesForTesting(bool allowed);

}  // namespace graphics

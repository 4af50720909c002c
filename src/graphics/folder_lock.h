#pragma once
// What keeps saves of several processes into one folder apart: a lock on the
// folder for the few renames of a commit, and the names that mark a
// temporary file as a save's own, so that one left by a killed process can
// be told apart and removed.

#include <string>
#include <vector>

namespace graphics {

// Exclusive locks on the folders that hold `targets`, taken in one order
// (by device and inode) so that two commits never wait for each other, and
// held until destruction. Each folder is locked with flock(2) on the folder
// itself; where the filesystem refuses that (NFS), on a ".stereo.lock" file
// in it; where it refuses both, not at all. Blocks while another process
// commits there. The first time the process locks a folder, temporaries
// whose owner is gone are removed from it.
class TFolderLocks {
 public:
  explicit TFolderLocks(const std::vector<std::string>& targets);
  ~TFolderLocks();
  TFolderLocks(const TFolderLocks&) = delete;
  TFolderLocks& operator=(const TFolderLocks&) = delete;

 private:
  std::vector<int> fds_;
};

// The name of a temporary for `target`, in the target's folder: hidden, with
// the process id and `unique` (six characters; "XXXXXX" for mkostemp).
std::string TemporaryNameFor(const std::string& target, const std::string& unique);

// True for a file name TemporaryNameFor makes.
bool IsTemporaryName(const std::string& fileName);

// Removes from `folder` the temporaries that no live process holds: each
// owner keeps an flock(2) on its temporary while it lives, and the commit
// that names backups holds the folder's lock. The caller holds that lock.
void RemoveStaleTemporaries(const std::string& folder);

}  // namespace graphics

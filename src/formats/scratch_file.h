#pragma once
// Room for bytes a pair writer holds until it can put them in the output: an
// unnamed file beside the output's own, so that they take their room on the
// disk the output goes to, and are gone however the process ends.

namespace formats {

class TScratchFile {
 public:
  // Beside the file `outputFd` is open on; /tmp when that has no folder.
  // EWriteError when no file can be made there.
  explicit TScratchFile(int outputFd);
  ~TScratchFile();
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace formats

#pragma once
// Where outputs go before they are the user's: unnamed scratch files (the
// spool of standard input, a pair for standard output, which the writers
// fill at offsets a pipe cannot take) and the folders of a mirrored tree.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "plan.h"

namespace cli {

// An unnamed scratch file in $TMPDIR (or /tmp), closed unless its
// descriptor is handed on. EFCreateError naming standard input otherwise.
class TScratchFile {
 public:
  TScratchFile();
  ~TScratchFile();
  TScratchFile(TScratchFile&& other) noexcept : fd_(other.Release()) {}
  TScratchFile& operator=(TScratchFile&&) = delete;
  int Fd() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// All of `bytes` to `fd` in order (standard output, a spool): EWriteError
// naming standard output when it takes fewer.
void WriteAll(int fd, const std::uint8_t* bytes, std::size_t count);

// A pair for standard output, written into a scratch file first and then
// copied out whole.
class TStandardOutputFile {
 public:
  int Fd() const { return file_.Fd(); }
  void CopyToStandardOutput() const;

 private:
  TScratchFile file_;
};

// The folders a mirrored tree's outputs go into, made before their
// temporaries: EFCreateError naming the output otherwise.
void MakeFolders(const Job& job);

}  // namespace cli

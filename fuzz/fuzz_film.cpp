// The film module's glue on any bytes: the bytes as an in-memory file through
// the probe and the split the module exports, into in-memory outputs, a few
// frames at most. Whatever the outcome, nothing may crash or leak.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "film/film.h"

namespace {

constexpr std::int64_t kMostFrames = 3;

class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("film", 0)) {}
  ~MemoryFile() {
    if (fd_ >= 0) close(fd_);
  }
  int Fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryFile input, left, right;
  if (input.Fd() < 0 || left.Fd() < 0 || right.Fd() < 0) return 0;
  for (std::size_t written = 0; written < size;) {
    const ssize_t put = write(input.Fd(), data + written, size - written);
    if (put <= 0) return 0;
    written += static_cast<std::size_t>(put);
  }
  TStereoFilmInfo info{};
  TStereoFilmFailure failure{};
  if (film::ProbeFilmEntry(input.Fd(), &info, &failure) != kStereoFilmDone) return 0;
  // The size picks the layout, so that every layout meets every input.
  TStereoFilmRequest request{};
  request.InputFd = input.Fd();
  request.Layout = static_cast<int>(size % 5);
  request.Flip = static_cast<int>(size / 5 % 2);
  request.LeftGrey = 2;
  request.RightGrey = 1;
  request.Outputs[0] = {left.Fd(), kStereoFilmMatroska};
  request.Outputs[1] = {right.Fd(), kStereoFilmMatroska};
  // FFV1: the glue is under test, not x264, and FFV1 starts in no time.
  request.Codec = kStereoFilmFfv1;
  request.Crf = 18;
  request.Threads = 1;
  request.Progress = [](void*, std::int64_t done, std::int64_t) {
    return done >= kMostFrames ? 1 : 0;
  };
  film::SplitFilmEntry(&request, &failure);
  return 0;
}

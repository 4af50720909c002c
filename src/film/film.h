#pragma once
// Films split on FFmpeg's libraries: the C++ side of module.h. Failures are
// EFilm, carrying the module's outcome; the entry points turn them into a
// TStereoFilmFailure.

#include <cstring>
#include <stdexcept>
#include <string>

#include "film/module.h"

namespace film {

// The largest frame read or written: no side above 16384 and no more than
// 8192 x 8192 pixels (a 3-byte frame of 192 MiB), whatever a header claims.
inline constexpr int kMaxSide = 16384;
inline constexpr long long kMaxPixels = 8192LL * 8192LL;

inline constexpr long long kLargeFramePixels = kStereoFilmLargeFramePixels;

// swscale's vector code reads and writes whole blocks of pixels, past the
// end of a row that is not a multiple of them: the buffers it is handed end
// with this much room to spare.
inline constexpr std::size_t kConverterSlack = 64;

// FFmpeg stores a colour field as the file codes it, a value its enum may
// not know; read as a number, it can be checked without undefined behaviour.
template <class Enum>
int CodedValue(const Enum& field) {
  static_assert(sizeof(Enum) == sizeof(int));
  int value = 0;
  std::memcpy(&value, &field, sizeof value);
  return value;
}

class EFilm : public std::runtime_error {
 public:
  EFilm(int outcome, const std::string& detail, double atSeconds = -1, int error = 0, int fd = -1)
      : std::runtime_error(detail), Outcome(outcome), AtSeconds(atSeconds), Errno(error), Fd(fd) {}
  int Outcome;
  double AtSeconds;
  int Errno;
  int Fd;  // the output a write failed on
};

// FFmpeg's words for an error code.
std::string ErrorText(int averror);

TStereoFilmInfo ProbeFilm(int fd);
void LookAtFilm(int fd, TStereoFilmLook look, void* context);
void SplitFilm(const TStereoFilmRequest& request);

// The module's entry points: they never throw.
int ProbeFilmEntry(int fd, TStereoFilmInfo* info, TStereoFilmFailure* failure) noexcept;
int LookAtFilmEntry(int fd, TStereoFilmLook look, void* context,
                    TStereoFilmFailure* failure) noexcept;
int SplitFilmEntry(const TStereoFilmRequest* request, TStereoFilmFailure* failure) noexcept;

}  // namespace film

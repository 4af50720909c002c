/*
 * Runs the film operations behind a boundary no exception crosses. Each entry point passes its
 * work as a lambda to Guarded, which turns a normal return or a thrown exception into an outcome
 * code, both returned and written to the caller's failure record. Success overwrites that record
 * too, so nothing of an earlier call stays in it.
 */
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>

#include "film/film.h"
#include "film/log_watch.h"

extern "C" {
#include <libavutil/log.h>
}

namespace film {

namespace {

int Fail(TStereoFilmFailure* failure, int outcome, const char* detail, double atSeconds = -1,
         int error = 0, int fd = -1) {
  failure->Fd = fd;
  failure->Outcome = outcome;
  failure->AtSeconds = atSeconds;
  failure->Errno = error;
  std::snprintf(failure->Detail, sizeof failure->Detail, "%s", detail);
  return outcome;
}

int Succeed(TStereoFilmFailure* failure) { return Fail(failure, kStereoFilmDone, ""); }

template <typename Work>
int Guarded(TStereoFilmFailure* failure, const Work& work) noexcept {
  // What the caller needs is in the failure's Detail, not on stderr.
  WatchFfmpegLog();
  try {
    work();
    return Succeed(failure);
  } catch (const EFilm& e) {
    // Caught ahead of std::exception, its base, whose handler would keep only the text and lose
    // the time, errno and descriptor.
    return Fail(failure, e.Outcome, e.what(), e.AtSeconds, e.Errno, e.Fd);
  } catch (const std::bad_alloc&) {
    return Fail(failure, kStereoFilmFailed, "out of memory");
  } catch (const std::exception& e) {
    return Fail(failure, kStereoFilmFailed, e.what());
  } catch (...) {
    return Fail(failure, kStereoFilmFailed, "unknown failure");
  }
}

}  // namespace

int ProbeFilmEntry(int fd, TStereoFilmInfo* info, TStereoFilmFailure* failure) noexcept {
  // Assigned only once ProbeFilm returns, so a failure leaves *info as it was.
  return Guarded(failure, [&] { *info = ProbeFilm(fd); });
}

int LookAtFilmEntry(int fd, TStereoFilmLook look, void* context,
                    TStereoFilmFailure* failure) noexcept {
  return Guarded(failure, [&] { LookAtFilm(fd, look, context); });
}

int SplitFilmEntry(const TStereoFilmRequest* request, TStereoFilmFailure* failure) noexcept {
  return Guarded(failure, [&] { SplitFilm(*request); });
}

}  // namespace film

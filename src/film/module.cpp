/*
 * Forwards three C-linkage calls unchanged to their counterparts in namespace film and hands back
 * the int outcome; no state is held here.
 */
#include "film/module.h"

#include "film/film.h"

// The exported names; film::*Entry keep every exception on this side.
extern "C" [[gnu::visibility("default")]] int StereoProbeFilm(int fd, TStereoFilmInfo* info,
                                                              TStereoFilmFailure* failure) {
  return film::ProbeFilmEntry(fd, info, failure);
}

// Name and parameters must stay in step with STEREO_FILM_SPLIT_ENTRY and the TStereoSplitFilm
// pointer type in module.h, since nothing here makes the compiler compare them.
extern "C" [[gnu::visibility("default")]] int StereoSplitFilm(const TStereoFilmRequest* request,
                                                              TStereoFilmFailure* failure) {
  return film::SplitFilmEntry(request, failure);
}

extern "C" [[gnu::visibility("default")]] int StereoLookAtFilm(int fd, TStereoFilmLook look,
                                                               void* context,
                                                               TStereoFilmFailure* failure) {
  return film::LookAtFilmEntry(fd, look, context, failure);
}

#pragma once
// A film's views, grey or in colour, as two films or as one pair, through
// the film module: FFmpeg decodes, splits and encodes; this side chooses
// what, and keeps the files.

#include <cstdint>
#include <span>
#include <string>

#include "plan.h"
#include "split_file.h"

namespace cli {

// Empty when the film module loads; otherwise what the dynamic loader said.
std::string FilmModuleError();

// What the job's split of the film on `fd` holds at once: the encoders',
// the decoder's and the queue's frames, erring high. Throws the film's
// failure when it cannot be read.
std::uint64_t FilmHeldBytes(int fd, const Job& job, const SplitSettings& settings);

// The scheme --anaglyph auto finds in the film on `fd`: the first of a few
// frames spread over its first seconds that shows one; nothing otherwise.
const frames::TNamedScheme* DetectFilmScheme(int fd);

// Reads the film on `inputFd` from its start and writes the job's outputs
// to `outputs`, one descriptor for each of job.Outputs, in order. Throws the
// film's failure in the tool's words; an output's write error names
// `names[i]`.
void SplitFilmInto(const Job& job, int inputFd, std::span<const int> outputs,
                   std::span<const std::string> names, const SplitSettings& settings);

// The film on `fd` into the job's films, once its memory is free from the
// settings' budget: every output appears, or none.
void SplitFilm(const Job& job, int fd, const SplitSettings& settings);

}  // namespace cli

#pragma once
// One input's whole work: read, split, exchange when asked, and write every
// output of it, which appear together or not at all.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "frames/scheme.h"
#include "graphics/message.h"
#include "memory_budget.h"
#include "plan.h"

namespace cli {

struct SplitSettings {
  bool Flip = false;
  bool Colour = false;
  int Quality = 95;
  bool Lossless = false;
  // What pictures held whole take their memory from; none: no bound.
  TMemoryBudget* Budget = nullptr;
  frames::TAnaglyphScheme Scheme = frames::kRedCyan;
  // The input's EXIF block and colour profile are left out of the outputs.
  bool Strip = false;
  // Each input's scheme is told from its pixels, Scheme where they tell none.
  bool DetectScheme = false;
  // Films: H.264's rate factor, and the cores each film's pipeline may use.
  int Crf = 18;
  unsigned FilmThreads = 1;
  // Told of a film's frames as they are written; `total` 0: not known.
  std::function<void(const std::string& input, std::int64_t done, std::int64_t total)> FramesDone;
  // Told what was found for each input; nothing: no scheme stood out.
  std::function<void(const std::string& input, const frames::TNamedScheme* found)> SchemeFound;
};

// Empty when --colour can work; otherwise why not, in the dynamic loader's
// words.
std::string WhyNoColour();

// The message to report when the job failed, still to be put into words;
// nothing when every output was written. A failed job leaves none of its
// new outputs behind. A picture held whole waits for its memory from the
// settings' budget before it is decoded, and fails when it needs more than
// the whole budget.
std::optional<graphics::TMessage> SplitFile(const Job& job, const SplitSettings& settings);

}  // namespace cli

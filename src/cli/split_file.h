#pragma once
// One input's whole work: read, split, exchange when asked, and write every
// output of it, which appear together or not at all.

#include <optional>
#include <string>

#include "frames/scheme.h"
#include "plan.h"

namespace cli {

struct SplitSettings {
  bool Flip = false;
  bool Colour = false;
  int Quality = 95;
  frames::TAnaglyphScheme Scheme = frames::kRedCyan;
};

// What this build can write: the plan refuses the rest before any work.
bool CanWrite(TOutputType type, bool pair);
bool CanRecoverColour();

// The message to report when the job failed, in the picture library's
// German (or one of the tool's own texts); nothing when every output was
// written. A failed job leaves none of its new outputs behind.
std::optional<std::string> SplitFile(const Job& job, const SplitSettings& settings);

}  // namespace cli

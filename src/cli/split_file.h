#pragma once
// One input's whole work: read, split, exchange when asked, and write every
// output of it, which appear together or not at all.

#include <optional>
#include <string>

#include "graphics/message.h"
#include "plan.h"

namespace cli {

struct SplitSettings {
  bool Flip = false;
  bool Colour = false;
  int Quality = 95;
};

// Empty when --colour can work; otherwise why not, in the dynamic loader's
// words.
std::string WhyNoColour();

// The message to report when the job failed, still to be put into words;
// nothing when every output was written. A failed job leaves none of its
// new outputs behind.
std::optional<graphics::TMessage> SplitFile(const Job& job, const SplitSettings& settings);

}  // namespace cli

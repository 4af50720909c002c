#pragma once
// One input's whole work: split, exchange when asked, write both frames.

#include <optional>
#include <string>

#include "plan.h"

namespace cli {

// The message to report when the job failed, as the window's error box
// would show it; nothing when both frames were written.
std::optional<std::string> SplitFile(const Job& job, bool flip);

}  // namespace cli

#pragma once
// The --help text: the language's usage, one line or two per entry of the
// option table, then the exit statuses.

#include <string>

#include "messages.h"
#include "options.h"

namespace cli {

// "  -j, --jobs N": the names and the value as --help shows them.
std::string HelpNames(const TOption& option, TLanguage language);

std::string HelpText(TLanguage language);

}  // namespace cli

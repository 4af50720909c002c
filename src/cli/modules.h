#pragma once
// The tool's own modules (colour, film), loaded only when an input needs
// one: beside the executable in a build tree, in the module folder once
// installed; found from where the program itself lies, never from the
// environment.

#include <string>

namespace cli {

struct TModuleEntry {
  void* Entry = nullptr;  // the symbol; null when it could not be had
  std::string Error;      // what the dynamic loader said, when it is null
};

// The symbol `name` of the module file `file`. The module stays loaded for
// the rest of the run.
TModuleEntry LoadModuleEntry(const char* file, const char* name);

}  // namespace cli

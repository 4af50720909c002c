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

// A module file, loaded once for the rest of the run.
class TModuleFile {
 public:
  explicit TModuleFile(const char* file);
  TModuleFile(const TModuleFile&) = delete;
  TModuleFile& operator=(const TModuleFile&) = delete;

  // The symbol `name`, or why there is none.
  TModuleEntry Find(const char* name) const;

 private:
  void* handle_ = nullptr;
  std::string error_;  // why the file did not load
};

}  // namespace cli

#include "modules.h"

#include <dlfcn.h>

#include <filesystem>
#include <iterator>

namespace cli {

TModuleEntry LoadModuleEntry(const char* file, const char* name) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return {nullptr, "/proc/self/exe: " + error.message()};
  const fs::path folder = self.parent_path();
  const fs::path candidates[] = {folder / file, folder / ".." / STEREO_MODULE_DIR / file};
  TModuleEntry found;
  for (const fs::path& candidate : candidates) {
    // Where neither file is there, the installed one's absence is the error.
    const bool last = &candidate == &candidates[std::size(candidates) - 1];
    if (!last && !fs::exists(candidate, error)) continue;
    if (void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      found.Entry = ::dlsym(module, name);
    }
    if (found.Entry) return found;
    // The first file's failure is kept: it is the one that was meant.
    const char* said = ::dlerror();
    if (found.Error.empty()) found.Error = said ? said : candidate.string() + ": no " + name;
  }
  return found;
}

}  // namespace cli

#include "modules.h"

#include <dlfcn.h>

#include <filesystem>
#include <iterator>

namespace cli {

TModuleFile::TModuleFile(const char* file) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    error_ = "/proc/self/exe: " + error.message();
    return;
  }
  const fs::path folder = self.parent_path();
  const fs::path candidates[] = {folder / file, folder / ".." / STEREO_MODULE_DIR / file};
  for (const fs::path& candidate : candidates) {
    // Where neither file is there, the installed one's absence is the error.
    const bool last = &candidate == &candidates[std::size(candidates) - 1];
    if (!last && !fs::exists(candidate, error)) continue;
    handle_ = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_) return;
    // The first file's failure is kept: it is the one that was meant.
    const char* said = ::dlerror();
    if (error_.empty()) error_ = said ? said : candidate.string() + ": cannot be loaded";
  }
}

TModuleEntry TModuleFile::Find(const char* name) const {
  if (!handle_) return {nullptr, error_};
  if (void* entry = ::dlsym(handle_, name)) return {entry, {}};
  const char* said = ::dlerror();
  return {nullptr, said ? said : std::string("no ") + name};
}

}  // namespace cli

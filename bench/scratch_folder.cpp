/*
 * Ties a folder made by mkdtemp to one object's lifetime; a failed creation ends the program.
 */
#include "scratch_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace bench {

ScratchFolder::ScratchFolder() {
  std::string pattern = "/tmp/stereo-bench-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a mutable, NUL-ended copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  path_ = name.data();
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace bench

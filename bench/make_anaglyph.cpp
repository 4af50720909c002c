// Writes an anaglyph bitmap file for the whole-process runs of peers.sh.
//
//   make-anaglyph 8|24|32|rle8 WIDTH HEIGHT FILE

#include <cstdio>
#include <cstdlib>
#include <string>

#include "anaglyph_file.h"

int main(int argc, char** argv) {
  bench::FileKind kind;
  const int width = argc == 5 ? std::atoi(argv[2]) : 0;
  const int height = argc == 5 ? std::atoi(argv[3]) : 0;
  if (argc != 5 || !bench::KindFromName(argv[1], &kind) || width <= 0 || height <= 0) {
    std::fprintf(stderr, "usage: make-anaglyph 8|24|32|rle8 WIDTH HEIGHT FILE\n");
    return 2;
  }
  bench::WriteWholeFile(argv[4], bench::AnaglyphFile(kind, width, height));
  return 0;
}

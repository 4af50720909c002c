/*
 * Turns seeds held in memory into files, one per seed, and reads the output folder from the
 * command line.
 */
#include "seed_files.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace fuzz_seeds {
namespace {

void WriteBytes(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Also catches a failed open, since writing to such a stream leaves it failed.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

void WriteSeeds(const std::filesystem::path& folder, const std::vector<Seed>& seeds,
                const WriteOptions& options) {
  std::filesystem::create_directories(folder);
  for (const Seed& seed : seeds) {
    std::vector<std::uint8_t> data = seed.Data;
    // Done on the copy, so the caller's seeds can be written again with another selector. It
    // precedes the halving below, so a cut copy keeps the selector: 1 + 7 bytes become 4.
    if (options.Selector >= 0)
      data.insert(data.begin(), static_cast<std::uint8_t>(options.Selector));
    WriteBytes(folder / seed.Name, data.data(), data.size());
    if (options.CutCopies) WriteBytes(folder / ("cut-" + seed.Name), data.data(), data.size() / 2);
  }
}

std::optional<std::filesystem::path> OutDir(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return std::nullopt;
  }
  return std::filesystem::path(argv[1]);
}

}  // namespace fuzz_seeds

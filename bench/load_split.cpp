// Loading plus split of 6000 x 4000 pictures of each layout, against reading
// the file into memory and filling two 32-bit frames of that size.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "anaglyph_file.h"
#include "figures.h"
#include "graphics/picture.h"
#include "stereo/commands.h"
#include "support/temp_dir.h"
#include "whole_file.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

void LoadSplit(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    graphics::TPicture left;
    graphics::TPicture right;
    stereo::SplitAnaglyph(left, right, path);
    benchmark::DoNotOptimize(left.Graphic());
    benchmark::DoNotOptimize(right.Graphic());
  }
}

// The least any split must do: get the file's bytes and write every byte of
// two new frames. The frames are fresh memory each time, as a load's are.
void Floor(benchmark::State& state, const std::string& path) {
  const std::size_t pixels = std::size_t{kWidth} * kHeight;
  for (auto _ : state) {
    const bench::Block file = bench::ReadWholeFile(path);
    const bench::Block left(4 * pixels);
    const bench::Block right(4 * pixels);
    bench::FillFrame(left.Pixels(), kWidth, kHeight, file.Bytes()[0]);
    bench::FillFrame(right.Pixels(), kWidth, kHeight, file.Bytes()[1]);
    benchmark::DoNotOptimize(left.Bytes());
    benchmark::DoNotOptimize(right.Bytes());
    benchmark::ClobberMemory();
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing_support::TempDir folder;
  std::vector<bench::Figure> figures;
  for (bench::FileKind kind : {bench::FileKind::kRgb24, bench::FileKind::kIndexed8,
                               bench::FileKind::kRgb32, bench::FileKind::kRle8}) {
    const std::string name = bench::KindName(kind);
    const std::string path = folder.File(name + ".bmp");
    bench::WriteWholeFile(path, bench::AnaglyphFile(kind, kWidth, kHeight));
    benchmark::RegisterBenchmark(("LoadSplit/" + name).c_str(), LoadSplit, path)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Floor/" + name).c_str(), Floor, path)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    const bool counted = kind == bench::FileKind::kRgb24;
    figures.push_back({"Loading plus split, 6000x4000 " + name + " / floor", "LoadSplit/" + name,
                       "Floor/" + name, counted ? bench::Goal::kAtMost : bench::Goal::kNone, 1.5});
  }
  return bench::RunFigures(argc, argv, figures);
}

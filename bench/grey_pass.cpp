// The grey pass against memcpy of the same bytes, on frames from 64 x 64 to
// 8000 x 8000: in the cache and far beyond it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "figures.h"
#include "frames/frames.h"
#include "whole_file.h"

namespace {

const int kSides[] = {64, 256, 1024, 2048, 4000, 8000};

// Square frames held top row first in one block whose pages are already
// touched, so that no page fault lands in a timed loop. Blocks start on a
// cache line at least: glibc's memcpy on some AMD processors runs many times
// slower when source and target are misaligned against each other, and the
// floor must be memcpy at its best.
struct Frame {
  explicit Frame(int side) : Side(side), Pixels(std::size_t{4} * side * side) {
    for (std::size_t i = 0; i < Pixels.Size(); ++i)
      Pixels.Bytes()[i] = static_cast<std::uint8_t>(i * 37);
  }
  static std::uint8_t* RowAt(void* context, int row) {
    auto* frame = static_cast<Frame*>(context);
    return frame->Pixels.Bytes() + std::size_t{4} * frame->Side * row;
  }
  frames::PixelBuffer32 Buffer() { return {Side, Side, &RowAt, this}; }

  int Side;
  bench::Block Pixels;
};

template <void (*Pass)(const frames::PixelBuffer32&)>
void Grey(benchmark::State& state) {
  Frame frame(static_cast<int>(state.range(0)));
  const frames::PixelBuffer32 buffer = frame.Buffer();
  for (auto _ : state) {
    Pass(buffer);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.Pixels.Size()));
}

void Memcpy(benchmark::State& state) {
  Frame from(static_cast<int>(state.range(0)));
  Frame to(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::memcpy(to.Pixels.Bytes(), from.Pixels.Bytes(), from.Pixels.Size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * from.Pixels.Size()));
}

void Sides(benchmark::internal::Benchmark* b) {
  for (int side : kSides) b->Arg(side);
  b->UseRealTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(Memcpy)->Apply(Sides);
BENCHMARK(Grey<frames::GreyFromRed>)->Name("GreyFromRed")->Apply(Sides);
BENCHMARK(Grey<frames::GreyFromBlue>)->Name("GreyFromBlue")->Apply(Sides);

// The figure counts only for frames that do not fit in the largest cache.
long LargestCacheBytes() {
  long largest = 0;
  for (const auto& cache : benchmark::CPUInfo::Get().caches) {
    largest = std::max<long>(largest, static_cast<long>(cache.size));
  }
  return largest;
}

}  // namespace

int main(int argc, char** argv) {
  const long cache = LargestCacheBytes();
  std::vector<bench::Figure> figures;
  for (const char* pass : {"GreyFromRed", "GreyFromBlue"}) {
    for (int side : kSides) {
      const std::string size = std::to_string(side);
      const bool beyondCache = std::int64_t{4} * side * side > std::int64_t{cache};
      // memcpy's time over the pass's time: the pass's throughput in memcpy's.
      figures.push_back({std::string("Grey pass ") + pass + " " + size + "x" + size +
                             (beyondCache ? "" : " (in cache)") + ", throughput / memcpy",
                         "Memcpy/" + size, std::string(pass) + "/" + size,
                         beyondCache ? bench::Goal::kAtLeast : bench::Goal::kNone, 0.9});
    }
  }
  return bench::RunFigures(argc, argv, figures);
}

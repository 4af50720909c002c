// One repaint of a 1920 x 1080 view from an 8000 x 8000 frame and from a
// 1920 x 1080 one, against filling the view's pixels once: what a repaint
// costs should follow the view, not the frame.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "figures.h"
#include "graphics/bitmap.h"
#include "graphics/stretch.h"
#include "whole_file.h"

namespace {

constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;

// The view's pixels, touched once before any timing.
struct View {
  View() : Pixels(std::size_t{4} * kViewWidth * kViewHeight) {
    bench::FillFrame(Pixels.Pixels(), kViewWidth, kViewHeight, 0);
  }
  bench::Block Pixels;
};

graphics::TBitmap Frame(int width, int height) {
  graphics::TBitmap frame;
  frame.Allocate(width, height, {}, graphics::pf32bit, false);
  for (int row = 0; row < height; ++row) {
    std::uint8_t* p = frame.StorageRow(row);
    for (int i = 0; i < 4 * width; ++i) p[i] = static_cast<std::uint8_t>(row + i);
  }
  return frame;
}

void Repaint(benchmark::State& state) {
  const graphics::TBitmap frame =
      Frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  View view;
  for (auto _ : state) {
    graphics::StretchDraw(frame, view.Pixels.Bytes(), kViewWidth, kViewHeight, 4 * kViewWidth);
    benchmark::ClobberMemory();
  }
}

// What the large frame's repaint cannot go below: one read of every cache
// line of the source rows the view samples, with nothing drawn.
void ReadSampledRows(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const graphics::TBitmap frame = Frame(width, height);
  for (auto _ : state) {
    std::uint32_t sum = 0;
    for (int y = 0; y < kViewHeight; ++y) {
      const int row = static_cast<int>((2 * std::int64_t{y} + 1) * height / (2 * kViewHeight));
      const std::uint8_t* in = frame.ScanLine(row);
      for (int x = 0; x < 4 * width; x += 64) sum += in[x];
    }
    benchmark::DoNotOptimize(sum);
  }
}

void Fill(benchmark::State& state) {
  View view;
  std::uint8_t grey = 0;
  for (auto _ : state) {
    bench::FillFrame(view.Pixels.Pixels(), kViewWidth, kViewHeight, ++grey);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(Repaint)
    ->Args({8000, 8000})
    ->Args({1920, 1080})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadSampledRows)->Args({8000, 8000})->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Fill)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunFigures(
      argc, argv,
      {{"Repaint 1920x1080 view, 8000x8000 frame / 1920x1080 frame", "Repaint/8000/8000",
        "Repaint/1920/1080", bench::Goal::kAtMost, 1.5},
       {"Repaint 1920x1080 view, 8000x8000 frame / fill of the view", "Repaint/8000/8000", "Fill",
        bench::Goal::kAtMost, 3.0},
       {"Repaint 1920x1080 view, 1920x1080 frame / fill of the view", "Repaint/1920/1080", "Fill",
        bench::Goal::kNone, 0},
       {"Repaint 1920x1080 view, 8000x8000 frame / reading the rows it samples",
        "Repaint/8000/8000", "ReadSampledRows/8000/8000", bench::Goal::kNone, 0},
       {"Reading the rows an 8000x8000 frame's repaint samples / fill of the view",
        "ReadSampledRows/8000/8000", "Fill", bench::Goal::kNone, 0}});
}

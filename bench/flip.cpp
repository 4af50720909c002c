// Exchanging the frames of 1 x 1 and of 8000 x 8000 pictures: the pixels are
// handed over by reference, so the size must not show in the time.

#include <benchmark/benchmark.h>

#include <cstring>

#include "figures.h"
#include "graphics/bitmap.h"
#include "graphics/picture.h"
#include "stereo/commands.h"

namespace {

// A 32-bit frame of the given size, as the split leaves it.
void GiveFrame(graphics::TPicture& picture, int side, std::uint8_t grey) {
  graphics::TBitmap frame;
  frame.Allocate(side, side, {}, graphics::pf32bit, false);
  for (int row = 0; row < side; ++row) {
    std::memset(frame.StorageRow(row), grey, std::size_t{4} * side);
  }
  picture.Bitmap().Assign(frame);
}

void Flip(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  graphics::TPicture left;
  graphics::TPicture right;
  GiveFrame(left, side, 0x40);
  GiveFrame(right, side, 0xC0);
  graphics::TBitmap swap;
  for (auto _ : state) {
    stereo::ExchangeFrames(left, right, swap);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(Flip)->Arg(1)->Arg(8000)->UseRealTime()->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunFigures(
      argc, argv,
      {{"Flip Frames, 8000x8000 / 1x1", "Flip/8000", "Flip/1", bench::Goal::kAtMost, 2.0}});
}

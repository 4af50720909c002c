// Saving a 6000 x 4000 frame against one write of the same number of bytes to
// a new file in the same folder.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "figures.h"
#include "graphics/bitmap.h"
#include "graphics/bmp_writer.h"
#include "graphics/picture.h"
#include "stereo/commands.h"
#include "support/temp_dir.h"
#include "whole_file.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Over a file saved before, as saving the same frame twice does.
void SaveOver(benchmark::State& state, const graphics::TPicture* picture, const std::string& path) {
  stereo::SaveFrame(*picture, path);
  for (auto _ : state) stereo::SaveFrame(*picture, path);
}

// Under a name that is free, as the plain write below.
void SaveNew(benchmark::State& state, const graphics::TPicture* picture, const std::string& path) {
  for (auto _ : state) {
    ::unlink(path.c_str());
    stereo::SaveFrame(*picture, path);
  }
}

// The previous file goes first, as the save's rename drops the file it replaces.
void WriteOnce(benchmark::State& state, const std::uint8_t* bytes, std::size_t size,
               const std::string& path) {
  for (auto _ : state) {
    ::unlink(path.c_str());
    bench::WriteOnce(path, bytes, size);
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing_support::TempDir folder;
  graphics::TPicture picture;
  {
    graphics::TBitmap frame;
    frame.Allocate(kWidth, kHeight, {}, graphics::pf32bit, false);
    for (int row = 0; row < kHeight; ++row) {
      std::memset(frame.StorageRow(row), row & 0xFF, std::size_t{4} * kWidth);
    }
    picture.Bitmap().Assign(frame);
  }
  const graphics::TBitmap& frame = picture.Bitmap();
  const std::size_t size = graphics::BitmapFileHeaders(frame).size() + frame.StorageSize();
  const bench::Block bytes(size);
  std::memset(bytes.Bytes(), 0x5A, size);

  benchmark::RegisterBenchmark("SaveFrame/new", SaveNew, &picture, folder.File("new.bmp"))
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("SaveFrame/over", SaveOver, &picture, folder.File("over.bmp"))
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("WriteOnce/6000x4000", WriteOnce, bytes.Bytes(), size,
                               folder.File("plain.bin"))
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  return bench::RunFigures(
      argc, argv,
      {{"Saving a 6000x4000 frame to a new file / one write of its bytes", "SaveFrame/new",
        "WriteOnce/6000x4000", bench::Goal::kAtMost, 1.2},
       {"Saving a 6000x4000 frame over an existing file / one write of its bytes", "SaveFrame/over",
        "WriteOnce/6000x4000", bench::Goal::kAtMost, 1.2}});
}

// Decoding a 6000 x 4000 baseline JPEG and PNG through the batch tool's row
// sources, against each library's own plain decode of the same file: the
// scanlines read into a throwaway row, in the library's default layout.

#include <benchmark/benchmark.h>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "anaglyph_file.h"
#include "figures.h"
#include "formats/picture_reader.h"
#include "support/temp_dir.h"
#include "support/format_encoders.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A photograph's statistics, roughly: smooth gradients with some noise, so
// that neither coder meets a degenerate case.
testing_support::Samples PhotoLike() {
  testing_support::Samples s{kWidth, kHeight, 3, {}};
  s.Values.resize(std::size_t{3} * kWidth * kHeight);
  std::uint32_t noise = 12345;
  std::size_t i = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        // Unsigned arithmetic wraps modulo 2^32, so the fixed seed yields the same picture in
        // every run. The top four bits are used because the low bits of such a generator repeat
        // with short periods.
        noise = noise * 1664525u + 1013904223u;
        // The slopes differ by channel: at x = 480, y = 160 the bases are 50, 60 and 70. Noise
        // adds 0 to 15, and the mask wraps the sum, so 250 + 15 becomes 9.
        const int base = (x * (c + 1) / 24 + y * (3 - c) / 16) % 256;
        s.Values[i++] = static_cast<std::uint16_t>((base + (noise >> 28)) & 0xFF);
      }
    }
  }
  return s;
}

class ThrowawaySink final : public graphics::TRowSink {
 public:
  // All rows share one buffer with room for four bytes a pixel, so the cost of storing a whole
  // picture stays out of the timing.
  explicit ThrowawaySink(int width) : row_(std::size_t{4} * static_cast<std::size_t>(width)) {}
  std::uint8_t* RowBuffer(int) override { return row_.data(); }
  void RowDone(int) override { benchmark::DoNotOptimize(row_.data()); }

 private:
  std::vector<std::uint8_t> row_;
};

void RowSource(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    // Opening the file and reading its header are timed here as in the two library loops, so the
    // ratios compare the same span of work.
    auto source = formats::OpenPictureByContent(path);
    ThrowawaySink sink(source->Picture().Width);
    source->ReadRows(sink, graphics::TRowOrder::TopDown);
  }
}

void Libjpeg(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    // The error manager has to be in place before jpeg_create_decompress, which may already report
    // through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // jpeg_start_decompress fills in the output size, so the row is allocated after it; three
    // components at this width take 18000 bytes.
    std::vector<JSAMPLE> row(std::size_t{info.output_width} * info.output_components);
    JSAMPROW rows[1] = {row.data()};
    // jpeg_read_scanlines advances output_scanline itself, and jpeg_finish_decompress expects
    // every scanline to have been read.
    while (info.output_scanline < info.output_height) {
      jpeg_read_scanlines(&info, rows, 1);
      benchmark::DoNotOptimize(row.data());
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
  }
}

void Libpng(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_info(png, info);
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    // A single pass over the rows suits a PNG that is not interlaced; an interlaced one would need
    // the rows read once per pass. No transformations are requested, so rows keep the file's own
    // layout.
    for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y) {
      png_read_row(png, row.data(), nullptr);
      benchmark::DoNotOptimize(row.data());
    }
    png_read_end(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Declared first so that it outlives the run below, which opens both files again in each
  // iteration.
  testing_support::TempDir folder;
  const testing_support::Samples photo = PhotoLike();
  const std::string jpeg = folder.File("photo.jpg"), png = folder.File("photo.png");
  bench::WriteWholeFile(jpeg, testing_support::EncodeJpeg(photo, {.Quality = 90}));
  bench::WriteWholeFile(png, testing_support::EncodePng(photo, {}));
  using Run = void (*)(benchmark::State&, const std::string&);
  const struct {
    const char* Name;
    Run Function;
    std::string Path;
  } runs[] = {{"Decode/JpegRowSource", RowSource, jpeg},
              {"Decode/Libjpeg", Libjpeg, jpeg},
              {"Decode/PngRowSource", RowSource, png},
              {"Decode/Libpng", Libpng, png}};
  for (const auto& run : runs) {
    // The wall clock is used, so work a decoder hands to other threads counts as well.
    benchmark::RegisterBenchmark(run.Name, run.Function, run.Path)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  // These rows refer to the benchmarks by their registered names, so a rename must be made in both
  // places. With a limit of 1.2, a library decode of 100 ms allows the row source 120 ms.
  return bench::RunFigures(argc, argv,
                           {{"JPEG decode 6000x4000 baseline, row source / libjpeg-turbo's own",
                             "Decode/JpegRowSource", "Decode/Libjpeg", bench::Goal::kAtMost, 1.2},
                            {"PNG decode 6000x4000 RGB, row source / libpng's own",
                             "Decode/PngRowSource", "Decode/Libpng", bench::Goal::kAtMost, 1.2}});
}

// Peak memory of decoding through the batch tool's row sources: each file
// read row by row into one throwaway row, in a child process of its own. A
// streaming form holds no more at 12000 x 12000 than at 2000 x 2000; the
// forms that hold their picture show it in bytes a pixel.

#include <tiffio.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "child_peak.h"
#include "figures.h"
#include "formats/picture_reader.h"
#include "support/format_encoders.h"
#include "support/temp_dir.h"

namespace {

using bench::kMiB;
using bench::PeakOfChild;

// All rows land in the same buffer, each overwriting the one before, so the sink adds one row to
// the peak and nothing that grows with the height: 4 x 12000 = 48000 bytes for the wider picture.
class ThrowawaySink final : public graphics::TRowSink {
 public:
  explicit ThrowawaySink(int width) : row_(std::size_t{4} * static_cast<std::size_t>(width)) {}
  std::uint8_t* RowBuffer(int) override { return row_.data(); }
  void RowDone(int) override {}

 private:
  std::vector<std::uint8_t> row_;
};

struct Form {
  const char* Name;  // for the file's name
  const char* Label;
  const char* Extension;
  // Decides only whether the row shows a target and a verdict; both kinds are measured in the same
  // way.
  bool Streams;  // held to a few rows, else the picture is held
  std::function<testing_support::Bytes(const testing_support::Samples&)> Encode;
};

std::string FileName(const Form& form, int side) {
  return std::string(form.Name) + "-" + std::to_string(side) + "." + form.Extension;
}

}  // namespace

int main() {
  using namespace testing_support;
  const std::vector<Form> forms = {
      {"baseline-jpeg", "baseline JPEG", "jpg", true,
       [](const Samples& s) { return EncodeJpeg(s); }},
      {"progressive-jpeg", "progressive JPEG", "jpg", false,
       [](const Samples& s) { return EncodeJpeg(s, {.Progressive = true}); }},
      {"png", "PNG", "png", true, [](const Samples& s) { return EncodePng(s, {}); }},
      {"interlaced-png", "interlaced PNG", "png", false,
       [](const Samples& s) { return EncodePng(s, {.Interlaced = true}); }},
      {"tiff-lzw-strips", "TIFF in LZW strips", "tif", true,
       [](const Samples& s) { return EncodeTiff(s, {.Compression = COMPRESSION_LZW}); }},
      {"tiff-deflate-tiles", "TIFF in Deflate tiles of 256", "tif", true,
       [](const Samples& s) {
         return EncodeTiff(s, {.Compression = COMPRESSION_ADOBE_DEFLATE, .TileSize = 256});
       }},
  };
  const int sides[] = {2000, 12000};
  testing_support::TempDir folder;
  for (int side : sides) {
    // The raw picture and its encodings are large, so they are made in a child and this process
    // does not carry them into the measurements.
    const bool made = bench::MakeInChild([&] {
      const Samples picture = Pattern(side, side, 3, 256, 3);
      for (const Form& form : forms) {
        const Bytes file = form.Encode(picture);
        // The reading loop below builds the same name again, such as "png-2000.png", so both must
        // go through FileName.
        std::FILE* out = std::fopen(folder.File(FileName(form, side)).c_str(), "wb");
        if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size()) throw 1;
        std::fclose(out);
      }
    });
    if (!made) return 1;
  }
  const double processAlone = bench::StartPeakTable(", decoding only");
  for (const Form& form : forms) {
    double peaks[2] = {};
    // Index 0 is the 2000 side and index 1 the 12000 side; the text and the growth check below
    // rely on that order.
    for (int i = 0; i < 2; ++i) {
      const std::string path = folder.File(FileName(form, sides[i]));
      peaks[i] = PeakOfChild([&] {
        auto source = formats::OpenPictureByContent(path);
        // The width is known only once the source is open, and the row buffer must exist before
        // ReadRows asks for it.
        ThrowawaySink sink(source->Picture().Width);
        source->ReadRows(sink, graphics::TRowOrder::TopDown);
      });
    }
    char measured[160] = "failed";
    // A negative peak marks a child that failed; one such failure leaves "failed" in the row.
    if (peaks[0] >= 0 && peaks[1] >= 0) {
      std::snprintf(
          measured, sizeof measured,
          "%.0f MiB at 12000x12000 (%.2f B/px), %.0f MiB at 2000x2000, process alone %.0f MiB",
          peaks[1] / kMiB, peaks[1] / (12000.0 * 12000.0), peaks[0] / kMiB, processAlone / kMiB);
    }
    // Both limits must hold: peaks of 12 and 21 MiB stay under 32 MiB but grow by 9, so the answer
    // is "NO". The process's own share is not subtracted.
    const bool met = peaks[1] >= 0 && peaks[1] <= 32 * kMiB && peaks[1] - peaks[0] <= 8 * kMiB;
    bench::PrintRow(std::string("Peak memory of decoding through the row source, ") + form.Label,
                    form.Streams ? "<= 32 MiB, <= 8 MiB above 2000x2000" : "-", measured,
                    form.Streams ? (met ? "yes" : "NO") : "-");
  }
  return 0;
}

// Peak memory of loading plus split, in bytes a pixel of the picture. Each
// case runs in a child process of its own, so one case's peak and the
// allocator's leftovers never count for another.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "anaglyph_file.h"
#include "child_peak.h"
#include "figures.h"
#include "graphics/picture.h"
#include "stereo/commands.h"
#include "support/temp_dir.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr double kPixels = double{kWidth} * kHeight;
using bench::kMiB;
using bench::PeakOfChild;

// Per pixel allowance for each layout; 0 where there is no target.
double AllowedBytesPerPixel(bench::FileKind kind) {
  switch (kind) {
    case bench::FileKind::kRgb24:
      return 11;
    case bench::FileKind::kRgb32:
      return 8;
    default:
      return 0;
  }
}

void Report(bench::FileKind kind, double peak, double processAlone) {
  const double allowed = AllowedBytesPerPixel(kind);
  char target[48] = "-";
  if (allowed > 0) std::snprintf(target, sizeof target, "<= %.0f B/px + 16 MiB", allowed);
  char measured[96] = "failed";
  if (peak >= 0) {
    std::snprintf(measured, sizeof measured, "%.2f B/px (%.0f MiB, process alone %.0f MiB)",
                  peak / kPixels, peak / kMiB, processAlone / kMiB);
  }
  std::string met = "-";
  if (allowed > 0) met = peak >= 0 && peak <= allowed * kPixels + 16 * kMiB ? "yes" : "NO";
  bench::PrintRow(
      std::string("Peak memory of loading plus split, 6000x4000 ") + bench::KindName(kind), target,
      measured, met);
}

}  // namespace

int main() {
  const bench::FileKind kinds[] = {bench::FileKind::kRgb24, bench::FileKind::kRgb32,
                                   bench::FileKind::kIndexed8, bench::FileKind::kRle8};
  testing_support::TempDir folder;
  const bool made = bench::MakeInChild([&] {
    for (bench::FileKind kind : kinds) {
      bench::WriteWholeFile(folder.File(std::string(bench::KindName(kind)) + ".bmp"),
                            bench::AnaglyphFile(kind, kWidth, kHeight));
    }
  });
  if (!made) return 1;

  const double processAlone = bench::StartPeakTable("");
  for (bench::FileKind kind : kinds) {
    const std::string path = folder.File(std::string(bench::KindName(kind)) + ".bmp");
    const double peak = PeakOfChild([&] {
      graphics::TPicture left;
      graphics::TPicture right;
      stereo::SplitAnaglyph(left, right, path);
    });
    Report(kind, peak, processAlone);
  }
  return 0;
}

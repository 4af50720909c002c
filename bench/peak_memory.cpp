// Peak memory of loading plus split, in bytes a pixel of the picture. Each
// case runs in a child process of its own, so one case's peak and the
// allocator's leftovers never count for another.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "anaglyph_file.h"
#include "figures.h"
#include "graphics/picture.h"
#include "stereo/commands.h"
#include "support/temp_dir.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr double kPixels = double{kWidth} * kHeight;
constexpr double kMiB = 1024.0 * 1024.0;

// The child's peak resident size in bytes, or -1 when it failed.
double PeakOfChild(const std::function<void()>& work) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    try {
      work();
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return static_cast<double>(usage.ru_maxrss) * 1024.0;  // ru_maxrss is in KiB
}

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
  // Made in a child too: the parent's heap stays as small as it started.
  const double made = PeakOfChild([&] {
    for (bench::FileKind kind : kinds) {
      bench::WriteWholeFile(folder.File(std::string(bench::KindName(kind)) + ".bmp"),
                            bench::AnaglyphFile(kind, kWidth, kHeight));
    }
  });
  if (made < 0) {
    std::fprintf(stderr, "cannot make the pictures\n");
    return 1;
  }

  const double processAlone = PeakOfChild([] {});
  std::printf("Peak resident size (getrusage) of a fresh process per case:\n\n");
  bench::PrintTableHeader();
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

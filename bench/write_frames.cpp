// Encodes the two grey frames of a binary PPM picture (left from red, right
// from blue) with the batch tool's writers, for writers.sh: prints the
// seconds spent from the first row to the last byte, and the peak resident
// memory of the whole process.
//
//   write-frames png|jpg|tif|pair-png|pair-bmp|jps|mpo [--colour] [--layout L] INPUT.ppm OUT
//
// Frames go to OUT-left.EXT and OUT-right.EXT, pairs to OUT.EXT, laid out as
// --layout names it (sbs by default). With --colour every output holds the
// picture's colours instead.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/writers.h"

namespace {

struct TPpm {
  std::FILE* File = nullptr;
  int Width = 0;
  int Height = 0;
};

// "P6 WIDTH HEIGHT 255" and one whitespace byte, as Pillow writes it.
bool OpenPpm(const char* path, TPpm& ppm) {
  ppm.File = std::fopen(path, "rb");
  int maximum = 0;
  return ppm.File != nullptr &&
         std::fscanf(ppm.File, "P6 %d %d %d", &ppm.Width, &ppm.Height, &maximum) == 3 &&
         maximum == 255 && std::fgetc(ppm.File) != EOF && ppm.Width > 0 && ppm.Height > 0;
}

int Create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::perror(path.c_str());
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  formats::TWriteOptions options;
  if (args.size() >= 4 && args[1] == "--colour") {
    options.Colour = true;
    args.erase(args.begin() + 1);
  }
  std::optional<formats::TPairLayout> layout = formats::TPairLayout::SideBySide;
  if (args.size() == 5 && args[1] == "--layout") {
    layout = formats::PairLayoutNamed(args[2]);
    args.erase(args.begin() + 1, args.begin() + 3);
  }
  TPpm ppm;
  if (args.size() != 3 || !layout || !OpenPpm(args[1].c_str(), ppm)) {
    std::fprintf(stderr,
                 "usage: write-frames png|jpg|tif|pair-png|pair-bmp|jps|mpo [--colour] "
                 "[--layout sbs|sbs-half|tb|tb-half] INPUT.ppm OUT\n");
    return 2;
  }
  const bool pair = args[0].rfind("pair-", 0) == 0 || args[0] == "jps" || args[0] == "mpo";
  const std::string extension =
      pair && args[0].rfind("pair-", 0) == 0 ? args[0].substr(5) : args[0];
  const formats::TOutputType type = formats::OutputTypeOf("x." + extension);

  std::vector<int> fds;
  std::unique_ptr<formats::TPairWriter> pairWriter;
  std::unique_ptr<graphics::TFrameSink> frames[2];
  graphics::TFrameSink* sinks[2];
  if (pair) {
    fds.push_back(Create(args[2] + "." + extension));
    if (fds[0] < 0) return 1;
    pairWriter = formats::MakePairWriter(type, *layout, fds[0], ppm.Width, ppm.Height, options);
    sinks[0] = &pairWriter->Left();
    sinks[1] = &pairWriter->Right();
  } else {
    for (int i = 0; i < 2; ++i) {
      fds.push_back(Create(args[2] + (i == 0 ? "-left." : "-right.") + extension));
      if (fds.back() < 0) return 1;
      frames[i] = formats::MakeFrameWriter(type, fds.back(), ppm.Width, ppm.Height, options);
      sinks[i] = frames[i].get();
    }
  }

  const auto width = static_cast<std::size_t>(ppm.Width);
  std::vector<std::uint8_t> rgb(3 * width);
  std::vector<std::uint8_t> rows[2] = {std::vector<std::uint8_t>(4 * width),
                                       std::vector<std::uint8_t>(4 * width)};
  const auto start = std::chrono::steady_clock::now();
  for (int y = 0; y < ppm.Height; ++y) {
    if (std::fread(rgb.data(), 1, rgb.size(), ppm.File) != rgb.size()) {
      std::fprintf(stderr, "write-frames: %s ends early\n", args[1].c_str());
      return 1;
    }
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint8_t* p = &rgb[3 * x];
      for (int side = 0; side < 2; ++side) {
        std::uint8_t* out = &rows[side][4 * x];
        if (options.Colour) {
          out[0] = p[2], out[1] = p[1], out[2] = p[0];
        } else {
          out[0] = out[1] = out[2] = side == 0 ? p[0] : p[2];
        }
        out[3] = 0;
      }
    }
    sinks[0]->PutRow(y, rows[0].data());
    sinks[1]->PutRow(y, rows[1].data());
  }
  sinks[0]->Finish();
  sinks[1]->Finish();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (int fd : fds) ::close(fd);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("%.3f %ld\n", seconds, usage.ru_maxrss);
  return 0;
}

// Opens a picture file as the batch tool does and either prints what its
// source claims to hold, or decodes it with at most ROOM bytes more address
// space than the process maps once the file is open. A process of its own,
// so that no memory freed earlier lies ready in the heap.
//
//   held_bytes_probe claim FILE ORDER KIND        prints HeldBytes(ORDER)
//   held_bytes_probe decode FILE ORDER KIND ROOM  exits 0 when every row came
//
// ORDER is stored or topdown; KIND is bitmap (the window's reader) or
// content (the formats' readers).

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "formats/picture_reader.h"
#include "graphics/bmp_reader.h"
#include "graphics/stream.h"

namespace {

class TDiscard final : public graphics::TRowSink {
 public:
  explicit TDiscard(int width) : row_(std::size_t{4} * static_cast<std::size_t>(width)) {}
  std::uint8_t* RowBuffer(int) override { return row_.data(); }
  void RowDone(int) override {}

 private:
  std::vector<std::uint8_t> row_;
};

std::uint64_t MappedBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

int Probe(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string mode = argv[1], path = argv[2], order = argv[3], kind = argv[4];
  const graphics::TRowOrder rows =
      order == "stored" ? graphics::TRowOrder::Stored : graphics::TRowOrder::TopDown;
  std::unique_ptr<graphics::TFileStream> stream;
  std::unique_ptr<graphics::TRowSource> source;
  if (kind == "bitmap") {
    stream = std::make_unique<graphics::TFileStream>(path);
    source = graphics::OpenBitmapRows(*stream);
  } else {
    source = formats::OpenPictureByContent(path);
  }
  if (mode == "claim") {
    std::printf("%llu\n", static_cast<unsigned long long>(source->HeldBytes(rows)));
    return 0;
  }
  if (mode != "decode" || argc < 6) return 2;
  TDiscard sink(source->Picture().Width);
  const std::uint64_t limit = MappedBytes() + std::strtoull(argv[5], nullptr, 10);
  const rlimit bound{limit, limit};
  if (setrlimit(RLIMIT_AS, &bound) != 0) return 2;
  source->ReadRows(sink, rows);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Probe(argc, argv);
  } catch (...) {
    return 1;  // out of memory, as the reader reports it
  }
}

#include "anaglyph_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "graphics/bmp_format.h"
#include "support/bmp_builder.h"

namespace bench {
namespace {

namespace bmp = graphics::bmp_format;

// Red runs along the picture, blue is red with some bits turned over, so the
// two channels never agree; green is something else again.
std::uint8_t RedAt(int x, int y) { return static_cast<std::uint8_t>(3 * x + y); }
std::uint8_t GreenAt(int x, int y) { return static_cast<std::uint8_t>(x ^ y); }
std::uint8_t BlueOf(std::uint8_t red) { return red ^ 0x5A; }

int BitsOf(FileKind kind) {
  switch (kind) {
    case FileKind::kRgb24:
      return 24;
    case FileKind::kRgb32:
      return 32;
    default:
      return 8;
  }
}

// The palette maps index i to red i, and to a blue that is never i.
std::vector<std::uint32_t> AnaglyphPalette() {
  std::vector<std::uint32_t> palette(256);
  for (std::uint32_t i = 0; i < 256; ++i)
    palette[i] = i << 16 | (255 - i) << 8 | BlueOf(static_cast<std::uint8_t>(i));
  return palette;
}

// Uncompressed rows, bottom row first, each padded to four bytes.
std::vector<std::uint8_t> PlainRows(FileKind kind, int width, int height) {
  const std::size_t bytesPerPixel = static_cast<std::size_t>(BitsOf(kind)) / 8;
  const std::size_t stride = (bytesPerPixel * width + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> rows(stride * height, 0);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = &rows[stride * (height - 1 - y)];
    for (int x = 0; x < width; ++x) {
      const std::uint8_t red = RedAt(x, y);
      std::uint8_t* p = row + bytesPerPixel * x;
      if (bytesPerPixel == 1) {
        p[0] = red;  // the palette maps index i to red i
        continue;
      }
      p[0] = BlueOf(red);
      p[1] = GreenAt(x, y);
      p[2] = red;
      if (bytesPerPixel == 4) p[3] = 0xFF;
    }
  }
  return rows;
}

// One row of RLE8: mostly encoded runs of 4 to 32 pixels, every third piece an
// absolute run, as a scanned picture with flat and busy parts would give.
void EncodeRle8Row(int width, int y, std::vector<std::uint8_t>& out) {
  int x = 0;
  for (int piece = 0; x < width; ++piece) {
    const int left = width - x;
    if (piece % 3 == 2 && left >= 3) {
      const int n = std::min(left, 3 + (piece + y) % 20);
      out.push_back(0);
      out.push_back(static_cast<std::uint8_t>(n));
      for (int i = 0; i < n; ++i) out.push_back(RedAt(x + i, y));
      if (n % 2 != 0) out.push_back(0);  // absolute runs end on a word boundary
      x += n;
    } else {
      const int n = std::min({left, 4 + (piece * 7 + y) % 29, 255});
      out.push_back(static_cast<std::uint8_t>(n));
      out.push_back(static_cast<std::uint8_t>(piece * 17 + y));
      x += n;
    }
  }
}

std::vector<std::uint8_t> Rle8Rows(int width, int height) {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(width) * height);
  for (int y = height - 1; y >= 0; --y) {
    EncodeRle8Row(width, y, out);
    out.push_back(0);
    out.push_back(y == 0 ? 1 : 0);  // end of bitmap after the top row, else end of line
  }
  return out;
}

}  // namespace

const char* KindName(FileKind kind) {
  switch (kind) {
    case FileKind::kIndexed8:
      return "8-bit";
    case FileKind::kRgb24:
      return "24-bit";
    case FileKind::kRgb32:
      return "32-bit";
    case FileKind::kRle8:
      return "RLE8";
  }
  return "?";
}

bool KindFromName(const std::string& name, FileKind* kind) {
  for (FileKind k : {FileKind::kIndexed8, FileKind::kRgb24, FileKind::kRgb32, FileKind::kRle8}) {
    const std::string full = KindName(k);
    const std::string shortName = full.substr(0, full.find('-'));
    std::string lower = full;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (name == full || name == shortName || name == lower) {
      *kind = k;
      return true;
    }
  }
  return false;
}

std::vector<std::uint8_t> AnaglyphFile(FileKind kind, int width, int height) {
  testing_support::BmpLayout layout;
  layout.Width = width;
  layout.Height = height;
  layout.BitCount = static_cast<std::uint16_t>(BitsOf(kind));
  layout.Compression = kind == FileKind::kRle8 ? bmp::kBiRle8 : bmp::kBiRgb;
  layout.PixelData =
      kind == FileKind::kRle8 ? Rle8Rows(width, height) : PlainRows(kind, width, height);
  layout.SizeImage = static_cast<std::uint32_t>(layout.PixelData.size());
  if (layout.BitCount == 8) {
    layout.Palette = AnaglyphPalette();
    layout.ClrUsed = 256;
  }
  return testing_support::BuildBmp(layout);
}

void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::size_t done = 0;
  while (fd >= 0 && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (fd < 0 || done != bytes.size() || ::close(fd) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace bench

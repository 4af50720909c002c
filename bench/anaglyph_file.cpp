#include "anaglyph_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace bench {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;

// Red runs along the picture, blue is red with some bits turned over, so the
// two channels never agree; green is something else again.
std::uint8_t RedAt(int x, int y) { return static_cast<std::uint8_t>(3 * x + y); }
std::uint8_t GreenAt(int x, int y) { return static_cast<std::uint8_t>(x ^ y); }
std::uint8_t BlueOf(std::uint8_t red) { return red ^ 0x5A; }

void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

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

// bfType @0 bfSize @2 bfOffBits @10; biSize @14 biWidth @18 biHeight @22 biPlanes @26
// biBitCount @28 biCompression @30 biSizeImage @34 biClrUsed @46.
std::vector<std::uint8_t> Headers(FileKind kind, int width, int height, std::size_t imageBytes) {
  const bool indexed = BitsOf(kind) == 8;
  const std::size_t offBits = kFileHeaderBytes + kInfoHeaderBytes + (indexed ? 1024 : 0);
  std::vector<std::uint8_t> out(offBits, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(&out[2], static_cast<std::uint32_t>(offBits + imageBytes));
  Put32(&out[10], static_cast<std::uint32_t>(offBits));
  Put32(&out[14], kInfoHeaderBytes);
  Put32(&out[18], static_cast<std::uint32_t>(width));
  Put32(&out[22], static_cast<std::uint32_t>(height));
  Put16(&out[26], 1);
  Put16(&out[28], static_cast<std::uint32_t>(BitsOf(kind)));
  Put32(&out[30], kind == FileKind::kRle8 ? kBiRle8 : kBiRgb);
  Put32(&out[34], static_cast<std::uint32_t>(imageBytes));
  if (indexed) {
    Put32(&out[46], 256);
    for (int i = 0; i < 256; ++i) {
      std::uint8_t* entry = &out[kFileHeaderBytes + kInfoHeaderBytes + 4 * i];
      entry[0] = BlueOf(static_cast<std::uint8_t>(i));
      entry[1] = static_cast<std::uint8_t>(255 - i);
      entry[2] = static_cast<std::uint8_t>(i);
    }
  }
  return out;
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
  const std::vector<std::uint8_t> pixels =
      kind == FileKind::kRle8 ? Rle8Rows(width, height) : PlainRows(kind, width, height);
  std::vector<std::uint8_t> file = Headers(kind, width, height, pixels.size());
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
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

#pragma once
// What the writer tests share: frames as the streaming split hands them
// over, an output file, and Pillow reading a written file back.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/writers.h"

namespace write_fixtures {

// Debian's interpreter, the one python3-pil installs into.
inline constexpr char kPython[] = "/usr/bin/python3";

using TBytes = std::vector<std::uint8_t>;

// A frame as the streaming split hands it over: rows of blue, green, red and
// a fourth byte that no writer may keep. Smooth, so that JPEG's error stays
// small, and different in every channel, row and frame, so that a swap shows.
struct TFrame {
  int Width = 0;
  int Height = 0;
  TBytes Pixels;
  const std::uint8_t* Row(int y) const {
    return Pixels.data() + 4 * static_cast<std::size_t>(Width) * static_cast<std::size_t>(y);
  }
};

inline TFrame MakeFrame(int width, int height, int which, bool colour) {
  TFrame frame{width, height, TBytes(4 * static_cast<std::size_t>(width) * height)};
  std::uint8_t* p = frame.Pixels.data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, p += 4) {
      const int across = 100 * x / width;
      const int down = 60 * y / height;
      const int grey = which == 0 ? 30 + across + down : 220 - across - down;
      p[0] = static_cast<std::uint8_t>(colour ? (which == 0 ? 40 + across : 180 - down) : grey);
      p[1] = static_cast<std::uint8_t>(colour ? (which == 0 ? 90 + down : 60 + across / 2) : grey);
      p[2] =
          static_cast<std::uint8_t>(colour ? (which == 0 ? 220 - across / 2 : 120 + down) : grey);
      p[3] = 0xA5;
    }
  }
  return frame;
}

// What Pillow's tobytes() gives for the frame: grey (L) or red, green, blue.
// Grey noise, which no encoder compresses much: its files outgrow every
// buffer on the way to the disk while rows are still coming.
inline TFrame Textured(int width, int height) {
  TFrame frame = MakeFrame(width, height, 0, false);
  for (std::size_t i = 0; i < frame.Pixels.size(); i += 4) {
    std::uint32_t v = static_cast<std::uint32_t>(i) * 0x9E3779B1u;
    v = (v ^ (v >> 15)) * 0x85EBCA77u;
    v ^= v >> 13;
    frame.Pixels[i] = frame.Pixels[i + 1] = frame.Pixels[i + 2] = static_cast<std::uint8_t>(v);
  }
  return frame;
}

inline TBytes Packed(const TFrame& frame, bool colour) {
  TBytes out;
  for (std::size_t i = 0; i < frame.Pixels.size(); i += 4) {
    if (colour) {
      out.insert(out.end(), {frame.Pixels[i + 2], frame.Pixels[i + 1], frame.Pixels[i]});
    } else {
      out.push_back(frame.Pixels[i]);
    }
  }
  return out;
}

inline TBytes Beside(const TBytes& leftHalf, const TBytes& rightHalf, int height) {
  const std::size_t half = leftHalf.size() / static_cast<std::size_t>(height);
  TBytes out;
  for (int y = 0; y < height; ++y) {
    const auto at = static_cast<std::ptrdiff_t>(half * static_cast<std::size_t>(y));
    out.insert(out.end(), leftHalf.begin() + at,
               leftHalf.begin() + at + static_cast<std::ptrdiff_t>(half));
    out.insert(out.end(), rightHalf.begin() + at,
               rightHalf.begin() + at + static_cast<std::ptrdiff_t>(half));
  }
  return out;
}

// The largest difference of any sample, leaving out the columns around
// `seam` (none when negative): JPEG's chroma subsampling blends the two
// frames of a colour pair there, as it blends any sharp colour edge.
inline int MaxDifference(const TBytes& a, const TBytes& b, int width, int channels, int seam = -1) {
  int worst = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int x =
        static_cast<int>(i / static_cast<std::size_t>(channels) % static_cast<std::size_t>(width));
    if (seam >= 0 && x >= seam - 2 && x < seam + 2) continue;
    worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
  }
  return worst;
}

class TOutputFile {
 public:
  explicit TOutputFile(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    if (fd_ < 0) throw std::runtime_error("cannot create " + path);
  }
  ~TOutputFile() { ::close(fd_); }
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

inline void FeedFrame(graphics::TFrameSink& sink, const TFrame& frame) {
  for (int y = 0; y < frame.Height; ++y) sink.PutRow(y, frame.Row(y));
  sink.Finish();
}

// For every y one frame's row and then the other's, as the split hands them.
inline void FeedPair(formats::TPairWriter& pair, const TFrame& left, const TFrame& right,
                     bool rightFirst = false) {
  for (int y = 0; y < left.Height; ++y) {
    if (rightFirst) pair.Right().PutRow(y, right.Row(y));
    pair.Left().PutRow(y, left.Row(y));
    if (!rightFirst) pair.Right().PutRow(y, right.Row(y));
  }
  pair.Left().Finish();
  pair.Right().Finish();
}

inline TBytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), {});
}

inline std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    out.append(buffer, got);
  }
  ::pclose(pipe);
  return out;
}

inline bool Have(const std::string& check) {
  return std::system((check + " >/dev/null 2>&1").c_str()) == 0;
}
inline bool HavePillow() { return Have(std::string(kPython) + " -c 'import PIL'"); }
inline bool HaveExiftool() { return Have("exiftool -ver"); }
inline bool HaveTiffinfo() { return Have("command -v tiffinfo"); }

struct TDecoded {
  std::string Format;
  std::string Mode;
  int Width = 0;
  int Height = 0;
  int Frames = 0;
  std::vector<TBytes> Pixels;
};

inline TDecoded ReadWithPillow(const std::string& path) {
  const std::string raw = path + ".raw";
  std::istringstream header(Output(std::string(kPython) + " " STEREO_READ_BACK_SCRIPT " '" + path +
                                   "' '" + raw + "' 2>&1"));
  TDecoded decoded;
  header >> decoded.Format >> decoded.Mode >> decoded.Width >> decoded.Height >> decoded.Frames;
  for (int i = 0; i < decoded.Frames; ++i) {
    decoded.Pixels.push_back(ReadFile(raw + "." + std::to_string(i)));
  }
  return decoded;
}

}  // namespace write_fixtures

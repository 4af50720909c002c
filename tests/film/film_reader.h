#pragma once
// A written film read back with FFmpeg's own demuxer and decoder, as a
// player would: its video times, its pictures as blue, green, red, its
// copied streams' packets, its tags.

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

namespace film_test {

struct TTime {
  std::int64_t Pts;
  AVRational Base;
};
// `a` as long after `aStart` as `b` after `bStart`, or as near as the
// coarser of the two clocks can say. A film's start may move in another
// container (Matroska starts at the earliest packet, an AAC priming one too).
bool SameTime(const TTime& a, const TTime& aStart, const TTime& b, const TTime& bStart);

struct TPacket {
  std::vector<std::uint8_t> Data;
  TTime Time;
};

struct TReadFilm {
  int Width = 0, Height = 0;
  std::vector<TTime> VideoTimes;               // in presentation order
  std::vector<std::vector<std::uint8_t>> Bgr;  // Width x Height x 3 each
  std::vector<TPacket> Audio;                  // the first audio stream's
  std::string Title, Chapter;
  int FrameRateNum = 0, FrameRateDen = 0;
};

TReadFilm ReadFilm(const std::string& path);

}  // namespace film_test

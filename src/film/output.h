#pragma once
// One output film: the views' pictures encoded (H.264 or FFV1) into the
// caller's fd, beside every stream of the input the container takes, copied
// packet for packet, with the input's chapters and tags.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "film/fd_io.h"
#include "film/module.h"
#include "film/views.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace film {

class TFilmInput;

struct TEncoding {
  int Codec;  // TStereoFilmCodec
  int Crf;
  int Threads;
  bool Colour;  // pictures arrive as blue, green, red; otherwise as grey
  int Layout;   // TStereoFilmLayout, for the stereo tags of a pair layout
  bool Flip;    // the right view comes first
  TSize Size;   // the layout's picture; EvenSize of it for 4:2:0
};

class TFilmOutput {
 public:
  // Writes the container's header; throws EFilm.
  TFilmOutput(const TStereoFilmOutput& where, const TFilmInput& input, const TEncoding& encoding);
  ~TFilmOutput();
  TFilmOutput(const TFilmOutput&) = delete;
  TFilmOutput& operator=(const TFilmOutput&) = delete;

  // The picture's size as encoded.
  TSize Size() const { return size_; }
  // For grey views: the luma value that decodes to each grey, and the plane
  // to compose them into (Size(), one byte a pixel).
  // Whether grey pictures are luma in the limited range (ExtractChannel).
  bool LimitedRange() const { return limitedRange_; }
  TPlane GreyPlane();
  // For colour views: the picture from a blue, green, red plane of Size().
  void FillFromBgr(const TConstPlane& bgr);
  // Encodes the picture filled last at `pts` for `duration` (0: unknown), in
  // the input video's time base.
  void Encode(std::int64_t pts, std::int64_t duration);
  // A packet of input stream packet.stream_index, when this film carries it.
  void Copy(const AVPacket& packet);
  // Flushes the encoder and writes the container's index.
  void Finish();

 private:
  void OpenEncoder(const TFilmInput& input, const TEncoding& encoding);
  void AddCopiedStreams(const TFilmInput& input);
  void CopyContainerTags(const TFilmInput& input);
  void TagStereo(const TEncoding& encoding);
  void Drain();
  void Write(AVPacket* packet);
  [[noreturn]] void WriteFailed(int averror) const;
  void Release();

  TFdIo io_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* fromBgr_ = nullptr;
  std::map<std::int64_t, std::int64_t> durationOf_;  // of each frame in the encoder, by pts
  std::vector<int> streamOf_;                // output stream of each input stream, -1: left out
  std::vector<std::pair<int, int>> baseOf_;  // each input stream's time base
  TSize size_{0, 0};
  bool limitedRange_ = true;
  int stereoType_ = -1, stereoFlags_ = 0;
  bool started_ = false;
};

}  // namespace film

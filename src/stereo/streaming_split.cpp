#include "stereo/streaming_split.h"

#include <cstring>
#include <vector>

#include "frames/frames.h"

namespace stereo {
namespace {

std::uint8_t* OnlyRow(void* context, int) { return static_cast<std::uint8_t*>(context); }

frames::PixelBuffer32 RowBuffer(std::vector<std::uint8_t>& row, int width) {
  return {width, 1, &OnlyRow, row.data()};
}

// A row is decoded into the red frame's buffer, copied for the blue one,
// and each is rewritten in place: three rows of memory in all.
class TSplitSink final : public graphics::TRowSink {
 public:
  TSplitSink(int width, graphics::TFrameSink& fromRed, graphics::TFrameSink& fromBlue,
             bool redFirst)
      : width_(width),
        red_(std::size_t{4} * static_cast<std::size_t>(width)),
        blue_(red_.size()),
        fromRed_(fromRed),
        fromBlue_(fromBlue),
        redFirst_(redFirst) {}

  std::uint8_t* RowBuffer(int) override { return red_.data(); }

  void RowDone(int y) override {
    std::memcpy(blue_.data(), red_.data(), red_.size());
    frames::GreyFromRed(stereo::RowBuffer(red_, width_));
    frames::GreyFromBlue(stereo::RowBuffer(blue_, width_));
    if (redFirst_) {
      fromRed_.PutRow(y, red_.data());
      fromBlue_.PutRow(y, blue_.data());
    } else {
      fromBlue_.PutRow(y, blue_.data());
      fromRed_.PutRow(y, red_.data());
    }
  }

 private:
  int width_;
  std::vector<std::uint8_t> red_;
  std::vector<std::uint8_t> blue_;
  graphics::TFrameSink& fromRed_;
  graphics::TFrameSink& fromBlue_;
  bool redFirst_;
};

}  // namespace

void SplitRows(graphics::TRowSource& source, graphics::TFrameSink& left,
               graphics::TFrameSink& right, bool flip) {
  const graphics::TRowPicture& picture = source.Picture();
  graphics::TFrameSink& fromRed = flip ? right : left;
  graphics::TFrameSink& fromBlue = flip ? left : right;
  if (picture.Width > 0 && picture.Height > 0) {
    TSplitSink split(picture.Width, fromRed, fromBlue, !flip);
    const bool topDown = left.NeedsTopDown() || right.NeedsTopDown();
    source.ReadRows(split, topDown ? graphics::TRowOrder::TopDown : graphics::TRowOrder::Stored);
  }
  left.Finish();
  right.Finish();
}

}  // namespace stereo

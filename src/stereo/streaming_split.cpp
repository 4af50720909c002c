/*
 * Splits a picture in one pass: the source decodes each row into the split sink's buffer and
 * reports it done, whereupon both grey views are made and handed on. Flipping changes only which
 * frame sink gets which view, not the grey passes.
 */
#include "stereo/streaming_split.h"

#include <cstring>
#include <vector>

#include "frames/frames.h"

namespace stereo {
namespace {

// The context is the pixel data itself; the buffer is one row high, so the index is ignored.
std::uint8_t* OnlyRow(void* context, int) { return static_cast<std::uint8_t*>(context); }

frames::PixelBuffer32 RowBuffer(std::vector<std::uint8_t>& row, int width) {
  return {width, 1, &OnlyRow, row.data()};
}

// A row is decoded into the left view's buffer, copied for the right one,
// and each is rewritten in place by its view's grey pass: three rows of
// memory in all.
class TSplitSink final : public graphics::TRowSink {
 public:
  TSplitSink(int width, const frames::TAnaglyphScheme& scheme, graphics::TFrameSink& toLeftView,
             graphics::TFrameSink& toRightView, bool leftViewFirst)
      : width_(width),
        scheme_(scheme),
        leftView_(std::size_t{4} * static_cast<std::size_t>(width)),
        rightView_(leftView_.size()),
        toLeftView_(toLeftView),
        toRightView_(toRightView),
        leftViewFirst_(leftViewFirst) {}

  // The same memory for every row, so one must be done before the next is decoded.
  std::uint8_t* RowBuffer(int) override { return leftView_.data(); }

  void RowDone(int y) override {
    std::memcpy(rightView_.data(), leftView_.data(), leftView_.size());
    // Qualified because the member RowBuffer hides the free function here.
    scheme_.Left.Grey(stereo::RowBuffer(leftView_, width_));
    scheme_.Right.Grey(stereo::RowBuffer(rightView_, width_));
    if (leftViewFirst_) {
      toLeftView_.PutRow(y, leftView_.data());
      toRightView_.PutRow(y, rightView_.data());
    } else {
      toRightView_.PutRow(y, rightView_.data());
      toLeftView_.PutRow(y, leftView_.data());
    }
  }

 private:
  int width_;
  frames::TAnaglyphScheme scheme_;
  std::vector<std::uint8_t> leftView_;
  std::vector<std::uint8_t> rightView_;
  graphics::TFrameSink& toLeftView_;
  graphics::TFrameSink& toRightView_;
  bool leftViewFirst_;
};

}  // namespace

void SplitRows(graphics::TRowSource& source, graphics::TFrameSink& left,
               graphics::TFrameSink& right, bool flip, const frames::TAnaglyphScheme& scheme) {
  const graphics::TRowPicture& picture = source.Picture();
  graphics::TFrameSink& toLeftView = flip ? right : left;
  graphics::TFrameSink& toRightView = flip ? left : right;
  // An empty picture delivers no rows, yet both sinks are still finished below.
  if (picture.Width > 0 && picture.Height > 0) {
    // With `flip` the right view goes to `left`, so passing false here sends it first.
    TSplitSink split(picture.Width, scheme, toLeftView, toRightView, !flip);
    // One pass feeds both sinks, so either one's need decides for both.
    const bool topDown = left.NeedsTopDown() || right.NeedsTopDown();
    source.ReadRows(split, topDown ? graphics::TRowOrder::TopDown : graphics::TRowOrder::Stored);
  }
  left.Finish();
  right.Finish();
}

}  // namespace stereo

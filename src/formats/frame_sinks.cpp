#include "formats/frame_sinks.h"

#include <stdexcept>

namespace formats {

TEncodedFrame::TEncodedFrame(std::unique_ptr<TRowEncoder> encoder, const TEncoderShape& shape)
    : encoder_(std::move(encoder)), shape_(shape), packed_(shape.RowBytes()) {}

void TEncodedFrame::PutRow(int y, const std::uint8_t* row) {
  if (y != next_ || y >= shape_.Height) throw std::logic_error("frame rows out of order");
  PackRow(row, shape_.Width, shape_.Colour, packed_.data());
  encoder_->WriteRow(packed_.data());
  ++next_;
}

void TEncodedFrame::Finish() {
  if (next_ != shape_.Height || finished_) {
    throw std::logic_error("frame finished before its last row, or twice");
  }
  finished_ = true;
  encoder_->Finish();
}

TSideBySide::TSideBySide(std::unique_ptr<TRowEncoder> encoder, int width, int height, bool colour,
                         TEye leftHalf)
    : encoder_(std::move(encoder)),
      width_(width),
      height_(height),
      colour_(colour),
      leftEyeHalf_(leftHalf == TEye::Left ? 0 : 1),
      packed_(TEncoderShape{2 * width, height, colour}.RowBytes()),
      halves_{THalf(*this, 0), THalf(*this, 1)} {}

void TSideBySide::PutRow(int half, int y, const std::uint8_t* row) {
  const int other = 1 - half;
  // The other half may be one row ahead (its row y waits for this one) or
  // level with this one, never behind: that would need a second row held.
  if (y != next_[half] || y >= height_ || next_[other] < y) {
    throw std::logic_error("side-by-side rows out of step");
  }
  const std::size_t halfBytes = packed_.size() / 2;
  PackRow(row, width_, colour_, packed_.data() + static_cast<std::size_t>(half) * halfBytes);
  ++next_[half];
  if (next_[other] == y + 1) encoder_->WriteRow(packed_.data());
}

void TSideBySide::Finish(int half) {
  if (next_[half] != height_ || finished_[half]) {
    throw std::logic_error("frame finished before its last row, or twice");
  }
  finished_[half] = true;
  if (finished_[0] && finished_[1]) encoder_->Finish();
}

}  // namespace formats

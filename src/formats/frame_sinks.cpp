/*
 * Packs the rows of one or two frames and feeds them to a row encoder from the top down, counting
 * rows so that a wrong order ends in std::logic_error. Side by side, two frames share one packed
 * row, written when its second half arrives. One above the other, TFramesInTurn passes the first
 * frame on at once and parks the second in a scratch file, replayed after both have finished. The
 * encoder is finished only after the last row of the whole picture.
 */
#include "formats/frame_sinks.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "formats/fd_output.h"
#include "graphics/exceptions.h"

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
  // Set before the encoder is finished, so that a Finish that throws is not run a second time.
  finished_ = true;
  encoder_->Finish();
}

// The halves keep a reference to this object, so it must stay where it was built.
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
  // next_[half] is now y + 1, so equality means the other half of row y is already in. Left row 0
  // leaves next_ at {1, 0} and writes nothing; right row 0 makes it {1, 1} and writes the row.
  if (next_[other] == y + 1) encoder_->WriteRow(packed_.data());
}

void TSideBySide::Finish(int half) {
  if (next_[half] != height_ || finished_[half]) {
    throw std::logic_error("frame finished before its last row, or twice");
  }
  finished_[half] = true;
  if (finished_[0] && finished_[1]) encoder_->Finish();
}

TOneAboveOther::TOneAboveOther(std::unique_ptr<TRowEncoder> encoder, int width, int height,
                               bool colour, int fd, TEye top)
    : encoder_(std::move(encoder)),
      width_(width),
      height_(height),
      colour_(colour),
      leftOnTop_(top == TEye::Left),
      packed_(TEncoderShape{width, height, colour}.RowBytes()),
      parts_{TPart(*this, 0), TPart(*this, 1)},
      turn_(parts_[0], parts_[1], width, height, fd) {}

void TOneAboveOther::PutRow(int part, int y, const std::uint8_t* row) {
  // WriteRow takes no row number, so a row lands by its order of arrival: the bottom part must
  // wait until the top one is finished.
  if (y != next_[part] || y >= height_ || (part == 1 && !finished_[0])) {
    throw std::logic_error("top and bottom rows out of turn");
  }
  PackRow(row, width_, colour_, packed_.data());
  encoder_->WriteRow(packed_.data());
  ++next_[part];
}

void TOneAboveOther::Finish(int part) {
  if (next_[part] != height_ || finished_[part]) {
    throw std::logic_error("frame finished before its last row, or twice");
  }
  finished_[part] = true;
  if (part == 1) encoder_->Finish();
}

TFramesInTurn::TFramesInTurn(graphics::TFrameSink& first, graphics::TFrameSink& second, int width,
                             int height, int fd)
    : target_(second),
      height_(height),
      rowBytes_(std::size_t{4} * static_cast<std::size_t>(width)),
      scratch_(fd),
      first_(*this, first),
      second_(*this) {
  // HandOnWhenBothFinished relies on this: it divides by rowBytes_ and clamps to the range 1 to
  // height_.
  if (width < 1 || height < 1) throw std::invalid_argument("frames in turn of no pixels");
}

void TFramesInTurn::TFirst::Finish() {
  // The first target is finished before any held row goes out. TOneAboveOther needs this order, as
  // its part 1 refuses rows until part 0 is finished.
  target_.Finish();
  turn_.finished_[0] = true;
  turn_.HandOnWhenBothFinished();
}

void TFramesInTurn::TSecond::PutRow(int y, const std::uint8_t* row) {
  if (y < 0 || y >= turn_.height_ || turn_.held_ >= turn_.height_ || turn_.finished_[1]) {
    throw std::logic_error("held frame row outside the frame");
  }
  // The offset comes from y alone, which is why rows may arrive in any order. Each y must be sent
  // once: held_ counts arrivals, not which rows they were.
  WriteAllAt(turn_.scratch_.Fd(), std::span(row, turn_.rowBytes_),
             static_cast<std::uint64_t>(y) * turn_.rowBytes_);
  ++turn_.held_;
}

void TFramesInTurn::TSecond::Finish() {
  if (turn_.held_ != turn_.height_ || turn_.finished_[1]) {
    throw std::logic_error("frame finished before its last row, or twice");
  }
  turn_.finished_[1] = true;
  turn_.HandOnWhenBothFinished();
}

void TFramesInTurn::HandOnWhenBothFinished() {
  // Both Finish methods call this, and only the later call gets past this test.
  if (!finished_[0] || !finished_[1]) return;
  // A MiB of rows for each read, and never less than one row.
  const int rowsPerRead =
      std::clamp(static_cast<int>((std::size_t{1} << 20) / rowBytes_), 1, height_);
  // At 1000 pixels a row takes 4000 bytes, so one read covers 262 rows. A row longer than a MiB
  // divides to 0, which the clamp lifts to 1.
  std::vector<std::uint8_t> rows(rowBytes_ * static_cast<std::size_t>(rowsPerRead));
  for (int y = 0; y < height_; y += rowsPerRead) {
    const int count = std::min(rowsPerRead, height_ - y);
    const std::size_t want = rowBytes_ * static_cast<std::size_t>(count);
    for (std::size_t done = 0; done < want;) {
      const ssize_t got =
          ::pread(scratch_.Fd(), rows.data() + done, want - done,
                  static_cast<off_t>(rowBytes_ * static_cast<std::size_t>(y) + done));
      if (got < 0 && errno == EINTR) continue;
      // A read of 0 bytes means the file ends before rows that were stored in it; without this
      // test the loop would never end.
      if (got <= 0) throw graphics::EWriteError();
      done += static_cast<std::size_t>(got);
    }
    for (int i = 0; i < count; ++i)
      target_.PutRow(y + i, rows.data() + rowBytes_ * static_cast<std::size_t>(i));
  }
  target_.Finish();
}

}  // namespace formats

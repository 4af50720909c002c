/*
 * Halves a frame across or down with the same four-tap filter and hands the result to another
 * sink. Across, each row stands alone and goes on at once under its own number. Down, source rows
 * pass through a ring of four, and an output row leaves as soon as the lowest source row it needs
 * has arrived. Rows are four bytes a pixel on both sides, the fourth written as zero.
 */
#include "formats/halved_frames.h"

#include <algorithm>
#include <stdexcept>

#include "formats/pair_layout.h"

namespace formats {
namespace {

constexpr int kPixelBytes = 4;
constexpr int kHeldRows = 4;

// The [1 3 3 1] / 8 low-pass, rounded to nearest.
constexpr std::uint8_t LowPass(int a, int b, int c, int d) {
  // The weights add up to 8 and the 4 rounds to nearest, so the result fits a byte: four samples
  // of 255 give 2044 >> 3 = 255.
  return static_cast<std::uint8_t>((a + 3 * b + 3 * c + d + 4) >> 3);
}

// Grey rows carry their sample in every one of blue, green and red.
void PutPixel(std::uint8_t* out, const std::array<std::uint8_t, 3>& bgr) {
  out[0] = bgr[0];
  out[1] = bgr[1];
  out[2] = bgr[2];
  out[3] = 0;
}

}  // namespace

THalvedAcross::THalvedAcross(graphics::TFrameSink& target, int width, bool colour)
    : target_(target),
      width_(width),
      colour_(colour),
      halved_(static_cast<std::size_t>(kPixelBytes) * static_cast<std::size_t>(HalfOf(width))) {}

void THalvedAcross::PutRow(int y, const std::uint8_t* row) {
  const int last = width_ - 1;
  const int channels = colour_ ? 3 : 1;
  const int half = HalfOf(width_);
  const auto put = [&](int x, int a, int b, int c, int d) {
    const std::uint8_t* pa = row + kPixelBytes * a;
    const std::uint8_t* pb = row + kPixelBytes * b;
    const std::uint8_t* pc = row + kPixelBytes * c;
    const std::uint8_t* pd = row + kPixelBytes * d;
    std::array<std::uint8_t, 3> bgr{};
    for (int k = 0; k < channels; ++k) bgr[k] = LowPass(pa[k], pb[k], pc[k], pd[k]);
    if (!colour_) bgr[1] = bgr[2] = bgr[0];
    PutPixel(halved_.data() + kPixelBytes * x, bgr);
  };
  const auto clamped = [&](int x) {
    put(x, std::max(2 * x - 1, 0), 2 * x, std::min(2 * x + 1, last), std::min(2 * x + 2, last));
  };
  // Only the first and the last one or two outputs reach past an edge.
  const int inner = std::max(1, (width_ - 1) / 2);
  // Output 0 would read pixel -1, and from inner on 2x + 2 can pass the last pixel. At width 8,
  // inner is 3: x = 2 reads pixels 3 to 6, while x = 3 would reach 8 and is clamped to 7. An inner
  // of at least 1 keeps narrow rows from doing output 0 twice.
  clamped(0);
  for (int x = 1; x < inner; ++x) put(x, 2 * x - 1, 2 * x, 2 * x + 1, 2 * x + 2);
  for (int x = inner; x < half; ++x) clamped(x);
  target_.PutRow(y, halved_.data());
}

THalvedDown::THalvedDown(graphics::TFrameSink& target, int width, int height, bool colour)
    : target_(target),
      height_(height),
      colour_(colour),
      rowBytes_(static_cast<std::size_t>(kPixelBytes) * static_cast<std::size_t>(width)),
      held_(rowBytes_ * kHeldRows),
      halved_(rowBytes_) {}

const std::uint8_t* THalvedDown::Held(int y) const {
  // Clamping comes before the modulo, so that a row beyond an edge repeats the edge row: -1
  // becomes row 0, not some other slot.
  return held_.data() +
         rowBytes_ * static_cast<std::size_t>(std::clamp(y, 0, height_ - 1) % kHeldRows);
}

void THalvedDown::PutRow(int y, const std::uint8_t* row) {
  if (y != next_ || y >= height_) throw std::logic_error("rows to halve out of order");
  // This overwrites row y - 4, which no output still to come needs.
  std::copy_n(row, rowBytes_, held_.data() + rowBytes_ * static_cast<std::size_t>(y % kHeldRows));
  ++next_;
  HandOnReadyRows(y);
}

// Output row i needs source rows up to 2i + 2, or the last one: the four it
// needs are then the four held.
void THalvedDown::HandOnReadyRows(int received) {
  const int channels = colour_ ? 3 : 1;
  // At height 4, row 2 releases output 0 (rows 0, 0, 1, 2) and row 3 releases output 1 (rows 1, 2,
  // 3, 3). Waiting longer would lose data: row 2i + 3 takes the slot of row 2i - 1.
  while (handed_ < HalfOf(height_) && std::min(2 * handed_ + 2, height_ - 1) <= received) {
    const int i = handed_;
    const std::uint8_t* a = Held(2 * i - 1);
    const std::uint8_t* b = Held(2 * i);
    const std::uint8_t* c = Held(2 * i + 1);
    const std::uint8_t* d = Held(2 * i + 2);
    std::uint8_t* out = halved_.data();
    for (std::size_t at = 0; at < rowBytes_; at += kPixelBytes, out += kPixelBytes) {
      std::array<std::uint8_t, 3> bgr{};
      for (int k = 0; k < channels; ++k) {
        bgr[k] = LowPass(a[at + k], b[at + k], c[at + k], d[at + k]);
      }
      if (!colour_) bgr[1] = bgr[2] = bgr[0];
      PutPixel(out, bgr);
    }
    target_.PutRow(i, halved_.data());
    ++handed_;
  }
}

void THalvedDown::Finish() {
  // The last source row has already released the remaining outputs, so nothing is left to flush
  // here.
  if (next_ != height_) throw std::logic_error("frame to halve finished before its last row");
  target_.Finish();
}

}  // namespace formats

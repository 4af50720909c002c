#pragma once
// The checks every format reader's target makes: whatever the bytes, a
// source that opens hands out each row once, with the fourth byte 0, and
// reading in TopDown and in Stored order gives the same rows even when the
// sink's scratch row and every block the heap hands out (to the reader or
// to the library under it) start out with another byte: a pixel the decoder
// never wrote would differ. Pictures above kDecodePixels are only opened: their
// rows decode through the same code as small ones, ever more slowly under
// the sanitizers; the resource-bound tests cover large claims.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "formats/input.h"
#include "graphics/exceptions.h"
#include "graphics/limits.h"
#include "graphics/rows.h"
#include "support/fill_allocations.h"

namespace fuzzing {

inline constexpr std::uint64_t kDecodePixels = std::uint64_t{1} << 20;

class HashingSink final : public graphics::TRowSink {
 public:
  HashingSink(int width, int height, std::uint8_t fill, bool topDown)
      : row_(std::size_t{4} * static_cast<std::size_t>(width)),
        seen_(static_cast<std::size_t>(height)),
        fill_(fill),
        topDown_(topDown) {}
  std::uint8_t* RowBuffer(int y) override {
    if (y < 0 || static_cast<std::size_t>(y) >= seen_.size() || seen_[y]) std::abort();
    if (topDown_ && y != next_) std::abort();
    std::memset(row_.data(), fill_, row_.size());
    return row_.data();
  }
  void RowDone(int y) override {
    seen_[y] = true;
    ++next_;
    // An order-free sum of one hash per row and its place.
    std::uint64_t h = 1469598103934665603u ^ static_cast<std::uint64_t>(y);
    for (std::size_t i = 0; i < row_.size(); ++i) {
      if (i % 4 == 3 && row_[i] != 0) std::abort();
      h = (h ^ row_[i]) * 1099511628211u;
    }
    sum_ += h;
  }
  std::uint64_t Finish() const {
    for (bool s : seen_)
      if (!s) std::abort();
    return sum_;
  }

 private:
  std::vector<std::uint8_t> row_;
  std::vector<bool> seen_;
  std::uint8_t fill_;
  bool topDown_;
  int next_ = 0;
  std::uint64_t sum_ = 0;
};

template <class Open>
void CheckRows(std::span<const std::uint8_t> bytes, Open open) {
  std::unique_ptr<graphics::TRowSource> source;
  std::uint64_t first = 0;
  testing_support::SetAllocationFill(0x00);
  try {
    source = open(formats::MemoryInput(bytes));
    const graphics::TRowPicture& p = source->Picture();
    if (p.Width <= 0 || p.Height <= 0 ||
        std::uint64_t(p.Width) * std::uint64_t(p.Height) > graphics::limits::kMaxPixels) {
      std::abort();
    }
    if (std::uint64_t(p.Width) * std::uint64_t(p.Height) > kDecodePixels) return;
    HashingSink sink(p.Width, p.Height, 0x00, true);
    source->ReadRows(sink, graphics::TRowOrder::TopDown);
    first = sink.Finish();
  } catch (const graphics::Exception&) {
    return;
  }
  // Accepted once, so accepted again, with the same rows.
  source.reset();
  testing_support::SetAllocationFill(0xA5);
  try {
    auto again = open(formats::MemoryInput(bytes));
    HashingSink sink(again->Picture().Width, again->Picture().Height, 0xA5, false);
    again->ReadRows(sink, graphics::TRowOrder::Stored);
    if (sink.Finish() != first) std::abort();
  } catch (const graphics::Exception&) {
    std::abort();
  }
}

}  // namespace fuzzing

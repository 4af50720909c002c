#pragma once
// Frame sinks that halve a frame on its way to another sink, for the
// frame-compatible pair layouts a 3D television takes. Each output sample
// is the [1 3 3 1] / 8 low-pass of the four source samples around it
// (2i - 1 .. 2i + 2, clamped at the edges): the triangle filter centred
// between the two samples it replaces, so that halving neither aliases
// fine detail nor shifts the picture by half a sample.

#include <array>
#include <cstdint>
#include <vector>

#include "graphics/rows.h"

namespace formats {

// Rows of `width` into rows of HalfOf(width), one for one, in any order the
// target takes.
class THalvedAcross final : public graphics::TFrameSink {
 public:
  // `colour`: filter blue, green and red; otherwise the first byte alone,
  // copied to the other two as the grey passes leave them.
  THalvedAcross(graphics::TFrameSink& target, int width, bool colour);
  bool NeedsTopDown() const override { return target_.NeedsTopDown(); }
  void PutRow(int y, const std::uint8_t* row) override;
  void Finish() override { target_.Finish(); }

 private:
  graphics::TFrameSink& target_;
  int width_;
  bool colour_;
  std::vector<std::uint8_t> halved_;
};

// Rows top row first into HalfOf(height) rows, each handed on as soon as
// the last source row it needs is in; the last four source rows are held.
class THalvedDown final : public graphics::TFrameSink {
 public:
  THalvedDown(graphics::TFrameSink& target, int width, int height, bool colour);
  bool NeedsTopDown() const override { return true; }
  void PutRow(int y, const std::uint8_t* row) override;
  void Finish() override;

 private:
  const std::uint8_t* Held(int y) const;
  void HandOnReadyRows(int received);

  graphics::TFrameSink& target_;
  int height_;
  bool colour_;
  std::size_t rowBytes_;
  std::vector<std::uint8_t> held_;  // four rows, source row y at y % 4
  std::vector<std::uint8_t> halved_;
  int next_ = 0;    // the next source row expected
  int handed_ = 0;  // output rows handed on
};

}  // namespace formats

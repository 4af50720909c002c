#pragma once
// Frame sinks over row encoders: one frame as one picture, and two frames
// side by side in one picture, holding a single packed row.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/row_encoder.h"
#include "formats/writers.h"

namespace formats {

// One frame, top row first, into its own encoder.
class TEncodedFrame : public graphics::TFrameSink {
 public:
  TEncodedFrame(std::unique_ptr<TRowEncoder> encoder, const TEncoderShape& shape);
  bool NeedsTopDown() const override { return true; }
  void PutRow(int y, const std::uint8_t* row) override;
  void Finish() override;

 private:
  std::unique_ptr<TRowEncoder> encoder_;
  TEncoderShape shape_;
  std::vector<std::uint8_t> packed_;
  int next_ = 0;
  bool finished_ = false;
};

// Two frames of width x height as halves of one 2 * width picture. A row
// goes to the encoder once both halves of it are in.
class TSideBySide final : public TPairWriter {
 public:
  // `leftHalf`: which eye's frame fills the left half.
  enum class TEye { Left, Right };
  TSideBySide(std::unique_ptr<TRowEncoder> encoder, int width, int height, bool colour,
              TEye leftHalf = TEye::Left);
  graphics::TFrameSink& Left() override { return halves_[leftEyeHalf_]; }
  graphics::TFrameSink& Right() override { return halves_[1 - leftEyeHalf_]; }

 private:
  class THalf final : public graphics::TFrameSink {
   public:
    THalf(TSideBySide& pair, int half) : pair_(pair), half_(half) {}
    bool NeedsTopDown() const override { return true; }
    void PutRow(int y, const std::uint8_t* row) override { pair_.PutRow(half_, y, row); }
    void Finish() override { pair_.Finish(half_); }

   private:
    TSideBySide& pair_;
    int half_;
  };

  void PutRow(int half, int y, const std::uint8_t* row);
  void Finish(int half);

  std::unique_ptr<TRowEncoder> encoder_;
  int width_;
  int height_;
  bool colour_;
  int leftEyeHalf_;
  std::vector<std::uint8_t> packed_;
  std::array<int, 2> next_{};
  std::array<bool, 2> finished_{};
  std::array<THalf, 2> halves_;
};

}  // namespace formats

#pragma once
// Frame sinks over row encoders: one frame as one picture, and two frames
// side by side or one above the other in one picture, holding a single
// packed row; and the turn a writer takes when it wants all of one frame
// before the other.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/row_encoder.h"
#include "formats/scratch_file.h"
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

// Which eye's frame a pair picture puts first: in the left half, or on top.
enum class TEye { Left, Right };

// Two frames of width x height as halves of one 2 * width picture. A row
// goes to the encoder once both halves of it are in.
class TSideBySide final : public TPairWriter {
 public:
  // `leftHalf`: which eye's frame fills the left half.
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

// For a writer that takes all of one frame before any of the other (one
// frame above the other, a film's frames one after another) while the rows
// still come as graphics::TFrameSink says, a row of each frame in turn: the
// first frame's rows go straight through, the second's wait in a scratch
// file beside the output and follow, top row first, once both are finished.
class TFramesInTurn {
 public:
  // `first` and `second` take width x height frames; the scratch file lies
  // beside the file of `fd`. EWriteError when it cannot be made or fails.
  TFramesInTurn(graphics::TFrameSink& first, graphics::TFrameSink& second, int width, int height,
                int fd);
  // Row y of the frame the writer takes first goes through at once.
  graphics::TFrameSink& First() { return first_; }
  // Rows in any order; handed to `second` once both frames are finished.
  graphics::TFrameSink& Second() { return second_; }

 private:
  class TFirst final : public graphics::TFrameSink {
   public:
    TFirst(TFramesInTurn& turn, graphics::TFrameSink& target) : turn_(turn), target_(target) {}
    bool NeedsTopDown() const override { return target_.NeedsTopDown(); }
    void PutRow(int y, const std::uint8_t* row) override { target_.PutRow(y, row); }
    void Finish() override;

   private:
    TFramesInTurn& turn_;
    graphics::TFrameSink& target_;
  };

  class TSecond final : public graphics::TFrameSink {
   public:
    explicit TSecond(TFramesInTurn& turn) : turn_(turn) {}
    bool NeedsTopDown() const override { return false; }
    void PutRow(int y, const std::uint8_t* row) override;
    void Finish() override;

   private:
    TFramesInTurn& turn_;
  };

  // Once both frames are in: the held rows into the second frame's sink.
  void HandOnWhenBothFinished();

  graphics::TFrameSink& target_;
  int height_;
  std::size_t rowBytes_;
  TScratchFile scratch_;
  int held_ = 0;
  std::array<bool, 2> finished_{};
  TFirst first_;
  TSecond second_;
};

// Two frames of width x height one above the other in one width x 2 * height
// picture. The top frame's rows go to the encoder as they come; the bottom
// frame's wait in a TFramesInTurn scratch file beside the file of `fd`.
class TOneAboveOther final : public TPairWriter {
 public:
  // `top`: which eye's frame lies on top.
  TOneAboveOther(std::unique_ptr<TRowEncoder> encoder, int width, int height, bool colour, int fd,
                 TEye top = TEye::Left);
  graphics::TFrameSink& Left() override { return leftOnTop_ ? turn_.First() : turn_.Second(); }
  graphics::TFrameSink& Right() override { return leftOnTop_ ? turn_.Second() : turn_.First(); }

 private:
  class TPart final : public graphics::TFrameSink {
   public:
    TPart(TOneAboveOther& pair, int part) : pair_(pair), part_(part) {}
    bool NeedsTopDown() const override { return true; }
    void PutRow(int y, const std::uint8_t* row) override { pair_.PutRow(part_, y, row); }
    void Finish() override { pair_.Finish(part_); }

   private:
    TOneAboveOther& pair_;
    int part_;
  };

  void PutRow(int part, int y, const std::uint8_t* row);
  void Finish(int part);

  std::unique_ptr<TRowEncoder> encoder_;
  int width_;
  int height_;
  bool colour_;
  bool leftOnTop_;
  std::vector<std::uint8_t> packed_;
  std::array<int, 2> next_{};
  std::array<bool, 2> finished_{};
  std::array<TPart, 2> parts_;
  TFramesInTurn turn_;  // after parts_, which it feeds
};

}  // namespace formats

// A writer that takes all of one frame before the other, fed as the split
// feeds every writer: the held frame reaches it whole, in order, after the
// first, whatever order the rows and the finishes come in.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/frame_sinks.h"
#include "support/temp_dir.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// What the fake writer saw, in order: a row of a frame, or a frame finished.
struct TEvent {
  int Frame;   // 0 first, 1 second
  int Y;       // -1: finished
  TBytes Row;  // 4 * width bytes
  friend bool operator==(const TEvent&, const TEvent&) = default;
};

std::ostream& operator<<(std::ostream& out, const TEvent& e) {
  return out << "frame " << e.Frame << (e.Y < 0 ? " finished" : " row " + std::to_string(e.Y));
}

// The fake writer's two frames: the second refuses rows until the first is
// finished, as one picture above the other would.
struct TFakeWriter {
  class TFrame final : public graphics::TFrameSink {
   public:
    TFrame(TFakeWriter& writer, int frame, bool topDown)
        : writer_(writer), frame_(frame), topDown_(topDown) {}
    bool NeedsTopDown() const override { return topDown_; }
    void PutRow(int y, const std::uint8_t* row) override {
      if (frame_ == 1 && !writer_.FirstFinished) throw std::logic_error("second frame too early");
      writer_.Events.push_back({frame_, y, TBytes(row, row + writer_.RowBytes)});
    }
    void Finish() override {
      if (frame_ == 0) writer_.FirstFinished = true;
      writer_.Events.push_back({frame_, -1, {}});
    }

   private:
    TFakeWriter& writer_;
    int frame_;
    bool topDown_;
  };

  TFakeWriter(int width, bool firstTopDown)
      : RowBytes(4 * static_cast<std::size_t>(width)),
        First(*this, 0, firstTopDown),
        Second(*this, 1, false) {}

  std::size_t RowBytes;
  bool FirstFinished = false;
  std::vector<TEvent> Events;
  TFrame First, Second;
};

// Row y of frame f: different in every byte position, row and frame.
TBytes RowOf(int frame, int y, int width) {
  TBytes row(4 * static_cast<std::size_t>(width));
  for (std::size_t i = 0; i < row.size(); ++i)
    row[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(y) * 31 + frame * 101);
  return row;
}

struct TTurnCase {
  const char* Name;
  int Width, Height;
  bool BottomUp;             // rows handed last row first, as a BMP stores them
  bool SecondFinishesFirst;  // the held frame's Finish before the first's
};

void PrintTo(const TTurnCase& c, std::ostream* out) { *out << c.Name; }

class FramesInTurnTest : public testing::TestWithParam<TTurnCase> {};

TEST_P(FramesInTurnTest, HandsTheSecondFrameOnWholeAfterTheFirst) {
  const TTurnCase& c = GetParam();
  testing_support::TempDir folder;
  const int fd = ::open(folder.File("pair").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  TFakeWriter writer(c.Width, !c.BottomUp);
  {
    formats::TFramesInTurn turn(writer.First, writer.Second, c.Width, c.Height, fd);
    EXPECT_EQ(turn.First().NeedsTopDown(), !c.BottomUp);
    EXPECT_FALSE(turn.Second().NeedsTopDown());
    for (int i = 0; i < c.Height; ++i) {
      const int y = c.BottomUp ? c.Height - 1 - i : i;
      turn.First().PutRow(y, RowOf(0, y, c.Width).data());
      turn.Second().PutRow(y, RowOf(1, y, c.Width).data());
    }
    if (c.SecondFinishesFirst) {
      turn.Second().Finish();
      turn.First().Finish();
    } else {
      turn.First().Finish();
      turn.Second().Finish();
    }
  }
  ::close(fd);

  std::vector<TEvent> expected;
  for (int i = 0; i < c.Height; ++i) {
    const int y = c.BottomUp ? c.Height - 1 - i : i;
    expected.push_back({0, y, RowOf(0, y, c.Width)});
  }
  expected.push_back({0, -1, {}});
  for (int y = 0; y < c.Height; ++y) expected.push_back({1, y, RowOf(1, y, c.Width)});
  expected.push_back({1, -1, {}});
  ASSERT_EQ(writer.Events.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(writer.Events[i], expected[i]);
}

// 300 pixels make rows of 1200 bytes: 2000 of them take more than one read
// of the held rows.
INSTANTIATE_TEST_SUITE_P(Cases, FramesInTurnTest,
                         testing::Values(TTurnCase{"one_pixel", 1, 1, false, false},
                                         TTurnCase{"top_row_first", 5, 3, false, false},
                                         TTurnCase{"last_row_first", 5, 3, true, false},
                                         TTurnCase{"held_frame_finishes_first", 5, 3, false, true},
                                         TTurnCase{"taller_than_one_read", 300, 2000, true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(FramesInTurn, RefusesHeldRowsOutsideTheFrameAndAnEarlyFinish) {
  testing_support::TempDir folder;
  const int fd = ::open(folder.File("pair").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  TFakeWriter writer(2, true);
  formats::TFramesInTurn turn(writer.First, writer.Second, 2, 2, fd);
  const TBytes row = RowOf(1, 0, 2);
  EXPECT_THROW(turn.Second().PutRow(2, row.data()), std::logic_error);
  EXPECT_THROW(turn.Second().PutRow(-1, row.data()), std::logic_error);
  turn.Second().PutRow(0, row.data());
  EXPECT_THROW(turn.Second().Finish(), std::logic_error);
  EXPECT_TRUE(writer.Events.empty());
  ::close(fd);
}

}  // namespace

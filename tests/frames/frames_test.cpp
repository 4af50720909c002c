/*
 * Checks in-place grey conversion of 32-bit pixel buffers and the named anaglyph schemes that use
 * such passes. A test fills a small in-memory picture, passes on a buffer whose callback leads
 * back to that picture, runs a pass and reads the same bytes again. The callback counts its calls,
 * so tests can also check how often a pass asks for a row. The scheme tests run each view's pass
 * on one known pixel and work out from the result which channel was spread.
 */
#include "frames/frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "frames/scheme.h"

namespace {

// A frame held top row first, with a counter of row-address requests.
struct Frame {
  int width;
  int height;
  std::vector<std::uint8_t> bytes;
  std::vector<int> rowRequests;

  // Rows are packed without padding and start as zeros. The size_t factor comes first so that the
  // whole product is computed in that type, not in int.
  Frame(int w, int h) : width(w), height(h), bytes(std::size_t{4} * w * h), rowRequests(h) {}

  // Static, so its address can serve as a plain callback, with the Frame coming back through
  // context. A row outside the picture makes at() throw before an address is formed.
  static std::uint8_t* RowAt(void* context, int row) {
    auto* frame = static_cast<Frame*>(context);
    ++frame->rowRequests.at(row);
    return frame->bytes.data() + std::size_t{4} * frame->width * row;
  }
  // The buffer carries this Frame's address, so the Frame must stay alive and in place while the
  // buffer is in use.
  frames::PixelBuffer32 Buffer() { return {width, height, &RowAt, this}; }
  std::array<std::uint8_t, 4> Pixel(int x, int y) const {
    const std::uint8_t* p = bytes.data() + 4 * (std::size_t{static_cast<unsigned>(y)} * width + x);
    return {p[0], p[1], p[2], p[3]};
  }
  void Set(int x, int y, std::array<std::uint8_t, 4> bgra) {
    std::uint8_t* p = bytes.data() + 4 * (std::size_t{static_cast<unsigned>(y)} * width + x);
    for (int i = 0; i < 4; ++i) p[i] = bgra[i];
  }
};

using Pixel = std::array<std::uint8_t, 4>;

struct GreyCase {
  const char* name;
  Pixel in;  // blue, green, red, fourth
  Pixel fromRed;
  Pixel fromBlue;
};

// In the first case red 200 or blue 10 fills three bytes, and green 20 shows up in neither result.
const GreyCase kGreyCases[] = {
    {"anaglyph_pixel", {10, 20, 200, 7}, {200, 200, 200, 7}, {10, 10, 10, 7}},
    {"pure_red", {0, 0, 255, 0}, {255, 255, 255, 0}, {0, 0, 0, 0}},
    {"pure_cyan", {255, 255, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 0}},
    {"grey_stays", {93, 93, 93, 255}, {93, 93, 93, 255}, {93, 93, 93, 255}},
};

class GreyTest : public testing::TestWithParam<GreyCase> {};

TEST_P(GreyTest, CopiesTheChannelAndKeepsTheFourthByte) {
  const GreyCase& c = GetParam();
  // 37 pixels a row so a vectorised body and its scalar tail both run.
  Frame red(37, 3), blue(37, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 37; ++x) red.Set(x, y, c.in), blue.Set(x, y, c.in);
  frames::GreyFromRed(red.Buffer());
  frames::GreyFromBlue(blue.Buffer());
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 37; ++x) {
      ASSERT_EQ(red.Pixel(x, y), c.fromRed) << x << "," << y;
      ASSERT_EQ(blue.Pixel(x, y), c.fromBlue) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pixels, GreyTest, testing::ValuesIn(kGreyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GreyTest, EachPixelDependsOnItselfOnly) {
  Frame frame(3, 2);
  // Red runs from 100 to 105, so pixel 4, at column 1 of row 1, must become 104; a neighbour's red
  // would give another value.
  for (int i = 0; i < 6; ++i)
    frame.Set(i % 3, i / 3, {std::uint8_t(i), 0, std::uint8_t(100 + i), 9});
  frames::GreyFromRed(frame.Buffer());
  for (int i = 0; i < 6; ++i) {
    const auto v = std::uint8_t(100 + i);
    EXPECT_EQ(frame.Pixel(i % 3, i / 3), (Pixel{v, v, v, 9}));
  }
}

TEST(GreyTest, AsksForEachRowAddressOnce) {
  Frame frame(5, 4);
  frames::GreyFromBlue(frame.Buffer());
  EXPECT_EQ(frame.rowRequests, (std::vector<int>{1, 1, 1, 1}));
}

TEST(GreyTest, EmptyBuffersAreLeftAlone) {
  // A 0x3 picture has rows but no pixels, and even then no row address may be requested.
  for (auto [w, h] : {std::pair{0, 3}, std::pair{3, 0}, std::pair{0, 0}}) {
    Frame frame(w, h);
    frames::GreyFromRed(frame.Buffer());
    frames::GreyFromBlue(frame.Buffer());
    EXPECT_EQ(frame.rowRequests, std::vector<int>(h, 0)) << w << "x" << h;
  }
}

TEST(GreyTest, FromGreenCopiesGreenAndKeepsTheFourthByte) {
  Frame frame(37, 2);
  for (int i = 0; i < 74; ++i)
    frame.Set(i % 37, i / 37, {std::uint8_t(i), std::uint8_t(100 + i), std::uint8_t(3 * i), 200});
  frames::GreyFromGreen(frame.Buffer());
  for (int i = 0; i < 74; ++i) {
    const auto g = std::uint8_t(100 + i);
    ASSERT_EQ(frame.Pixel(i % 37, i / 37), (Pixel{g, g, g, 200})) << i;
  }
}

using SchemeCase = frames::TNamedScheme;

const auto& kSchemeCases = frames::kNamedSchemes;

// A scheme shares out blue, green and red between the views, matches each
// view on a channel of its own, and gives it a grey pass that spreads one of
// its own channels over the pixel, keeping the fourth byte.
class SchemeTest : public testing::TestWithParam<SchemeCase> {};

TEST_P(SchemeTest, GivesEachViewAPassOverAChannelOfItsOwn) {
  const frames::TAnaglyphScheme& scheme = GetParam().Scheme;
  // No common bit, and a union of 0b111, put each of the three channels in exactly one view.
  EXPECT_EQ(scheme.Left.Channels & scheme.Right.Channels, 0);
  EXPECT_EQ(scheme.Left.Channels | scheme.Right.Channels, 0b111);
  for (const frames::TAnaglyphView* view : {&scheme.Left, &scheme.Right}) {
    EXPECT_NE(view->Channels & frames::ChannelBit(view->Match), 0);
    ASSERT_NE(view->Grey, nullptr);
    Frame frame(1, 1);
    frame.Set(0, 0, {10, 20, 30, 7});
    view->Grey(frame.Buffer());
    const Pixel grey = frame.Pixel(0, 0);
    EXPECT_EQ(grey[3], 7);
    EXPECT_TRUE(grey[0] == grey[1] && grey[1] == grey[2]);
    // The inputs are 10, 20 and 30, so a grey of 20 gives 20 / 10 - 1 = 1, the position of green.
    // A grey below 10 gives -1, which the range check stops before the cast.
    const int spread = grey[0] / 10 - 1;  // the channel whose value it took
    ASSERT_TRUE(spread >= 0 && spread <= 2) << int{grey[0]};
    EXPECT_NE(view->Channels & frames::ChannelBit(static_cast<frames::TChannel>(spread)), 0)
        << "spreads a channel the view does not own";
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, SchemeTest, testing::ValuesIn(kSchemeCases),
                         [](const auto& info) {
                           std::string name(info.param.Name);
                           // GoogleTest does not accept hyphens in parameter names.
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace

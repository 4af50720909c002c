#include "stereo/scheme_detection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace stereo {
namespace {

// The copy's size: enough columns to see a disparity of a few percent of
// the width, few enough rows that a tall picture costs no more.
constexpr int kSmallWidth = 320;
constexpr int kSmallHeight = 240;
// Narrower than this, a shift cannot be told from the picture's own edges.
constexpr int kLeastWidth = 16;
// How far apart the aligned pair's score must lie from the others, and how
// much better than in place a displaced pair must match somewhere else.
constexpr double kMargin = 0.1;

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

// Sums each block of the picture into one pixel of the copy, blue, green,
// red; the rows may come in any order.
class TShrinkSink final : public graphics::TRowSink {
 public:
  TShrinkSink(int width, int height)
      : stepX_(CeilDiv(width, kSmallWidth)),
        stepY_(CeilDiv(height, kSmallHeight)),
        width_(width / stepX_),
        height_(height / stepY_),
        row_(std::size_t{4} * static_cast<std::size_t>(width)),
        sums_(std::size_t{3} * static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {}

  std::uint8_t* RowBuffer(int) override { return row_.data(); }
  void RowDone(int y) override {
    const int small = y / stepY_;
    if (small >= height_) return;
    double* out = &sums_[std::size_t{3} * static_cast<std::size_t>(small) * width_];
    for (int x = 0; x < width_ * stepX_; ++x)
      for (int c = 0; c < 3; ++c) out[3 * (x / stepX_) + c] += row_[4 * x + c];
  }

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Channel c's horizontal differences, which leave out what a channel adds
  // or scales of its own and keep where its edges lie.
  std::vector<double> Edges(int c) const {
    std::vector<double> edges;
    edges.reserve(static_cast<std::size_t>(width_ - 1) * height_);
    for (int y = 0; y < height_; ++y) {
      const double* row = &sums_[std::size_t{3} * static_cast<std::size_t>(y) * width_];
      for (int x = 0; x + 1 < width_; ++x) edges.push_back(row[3 * (x + 1) + c] - row[3 * x + c]);
    }
    return edges;
  }

 private:
  int stepX_, stepY_, width_, height_;
  std::vector<std::uint8_t> row_;
  std::vector<double> sums_;
};

// The normalised correlation of a's edges with b's `shift` columns on.
double Correlation(const std::vector<double>& a, const std::vector<double>& b, int width,
                   int height, int shift) {
  double ab = 0, aa = 0, bb = 0;
  const int from = std::max(0, -shift), to = std::min(width, width - shift);
  for (int y = 0; y < height; ++y) {
    const double* ra = &a[static_cast<std::size_t>(y) * width];
    const double* rb = &b[static_cast<std::size_t>(y) * width];
    for (int x = from; x < to; ++x) {
      ab += ra[x] * rb[x + shift];
      aa += ra[x] * ra[x];
      bb += rb[x + shift] * rb[x + shift];
    }
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

struct TPairScore {
  double InPlace = 0;    // the pair's channels as they lie
  double Displaced = 0;  // the best of any other shift
};

TPairScore ScorePair(const std::vector<double>& a, const std::vector<double>& b, int width,
                     int height) {
  TPairScore score{Correlation(a, b, width, height, 0), -1.0};
  const int most = std::max(1, width / 4);
  for (int shift = -most; shift <= most; ++shift)
    if (shift != 0) score.Displaced = std::max(score.Displaced, Correlation(a, b, width, height, shift));
  return score;
}

}  // namespace

const frames::TNamedScheme* DetectScheme(graphics::TRowSource& source, graphics::TRowOrder order) {
  const graphics::TRowPicture& picture = source.Picture();
  if (picture.Width < kLeastWidth || picture.Height < 1) return nullptr;
  TShrinkSink small(picture.Width, picture.Height);
  source.ReadRows(small, order);
  const int width = small.Width() - 1;
  const int height = small.Height();
  const std::array<std::vector<double>, 3> edges{small.Edges(0), small.Edges(1), small.Edges(2)};
  // Pair i leaves out channel i: green and red, blue and red, blue and green.
  std::array<TPairScore, 3> pairs;
  for (int odd = 0; odd < 3; ++odd) {
    const int a = odd == 0 ? 1 : 0, b = odd == 2 ? 1 : 2;
    pairs[odd] = ScorePair(edges[a], edges[b], width, height);
  }
  const int odd = static_cast<int>(
      std::max_element(pairs.begin(), pairs.end(),
                       [](const TPairScore& x, const TPairScore& y) { return x.InPlace < y.InPlace; }) -
      pairs.begin());
  for (int other = 0; other < 3; ++other) {
    if (other == odd) continue;
    const TPairScore& crossing = pairs[other];
    if (pairs[odd].InPlace - crossing.InPlace < kMargin ||
        crossing.Displaced - crossing.InPlace < kMargin)
      return nullptr;
  }
  switch (static_cast<frames::TChannel>(odd)) {
    case frames::TChannel::Red: return frames::FindNamedScheme("red-cyan");
    case frames::TChannel::Green: return frames::FindNamedScheme("green-magenta");
    case frames::TChannel::Blue: return frames::FindNamedScheme("amber-blue");
  }
  return nullptr;
}

}  // namespace stereo

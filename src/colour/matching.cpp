#include "colour/matching.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace colour {
namespace {

// Below these sizes the block matcher has no room for a search range.
constexpr int kMinMatchWidth = 32;
constexpr int kMinMatchHeight = 8;
// The range is searched first on a picture about this wide.
constexpr int kCoarseWidth = 320;
constexpr int kBlockSize = 5;
// A JPEG with half-resolution chroma blurs each channel's own detail and
// gives both match channels luma's: a wider block outweighs what is shared.
constexpr int kHalfChromaBlockSize = 7;
// That shared detail also matches where it lies: matches nearer zero than
// kGhost are checked on the channels blurred past it (kGhostBlur, working pixels).
constexpr float kGhost = 4.0f;
constexpr double kGhostBlur = 2.0;
// SGBM keeps disparities in sixteenths of a pixel.
constexpr float kSubpixel = 16.0f;

// Zero local mean and unit local deviation, so red and green of one surface
// look alike even where that surface is strongly coloured. The +4 keeps noise
// in flat areas from being blown up into texture.
cv::Mat NormaliseLocally(const cv::Mat& channel) {
  constexpr int kRadius = 7;
  constexpr double kGain = 40.0;
  cv::Mat value;
  channel.convertTo(value, CV_32F);
  const cv::Size window(2 * kRadius + 1, 2 * kRadius + 1);
  cv::Mat mean, meanOfSquares;
  cv::boxFilter(value, mean, CV_32F, window, cv::Point(-1, -1), true, cv::BORDER_REFLECT);
  cv::boxFilter(value.mul(value), meanOfSquares, CV_32F, window, cv::Point(-1, -1), true,
                cv::BORDER_REFLECT);
  // One pass over the rows, on all threads, rather than a temporary a step.
  cv::Mat normalised(value.size(), CV_32F);
  cv::parallel_for_(cv::Range(0, value.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      const auto* v = value.ptr<float>(y);
      const auto* m = mean.ptr<float>(y);
      const auto* squares = meanOfSquares.ptr<float>(y);
      auto* out = normalised.ptr<float>(y);
      for (int x = 0; x < value.cols; ++x) {
        const float variance = std::max(squares[x] - m[x] * m[x], 0.0f);
        out[x] = (v[x] - m[x]) / (std::sqrt(variance) + 4.0f);
      }
    }
  });
  cv::Mat result;
  normalised.convertTo(result, CV_8U, kGain, 128.0);
  return result;
}

struct TRange {
  int Min = 0;
  int Count = 16;  // a multiple of 16, as SGBM wants
};

int RoundUpTo16(int value) { return (value + 15) / 16 * 16; }

// SGBM's buffers grow with width times range; a long thin picture could ask
// for gigabytes. A 3:1 panorama's working copy (1450 wide) still has the 700
// disparities that a quarter of its width either way asks for. A range cut
// down keeps its middle, so that a search about zero still covers zero. SGBM
// also keeps disparities, and its mark for none, in sixteenths in 16 bits.
TRange WithinBudget(TRange range, int width) {
  constexpr std::int64_t kBudget = 2048 * 512;
  constexpr int kLowest = -2032, kHighest = 2032;  // multiples of 16 within 16-bit sixteenths
  const auto most = static_cast<int>(std::max<std::int64_t>(16, kBudget / width / 16 * 16));
  if (range.Count > most) {
    range.Min += (range.Count - most) / 2;
    range.Count = most;
  }
  range.Min = std::clamp(range.Min, kLowest, kHighest - 16);
  range.Count = std::min(range.Count, (kHighest - range.Min) / 16 * 16);
  return range;
}

// SGBM leaves the first min + count columns unmatched, since their search
// would leave the picture, and with a negative min the last -min columns too;
// a flat margin (128 is a normalised zero) on each side gives them a search,
// and the margin's flat cost never wins a unique match. `margin` gets the
// left one's width.
cv::Mat RunSgbm(const cv::Mat& reference, const cv::Mat& other, TRange range, int blockSize,
                int& margin) {
  const int area = blockSize * blockSize;
  margin = std::max(0, range.Min + range.Count);
  const int rightMargin = std::max(0, -range.Min);
  cv::Mat paddedReference, paddedOther;
  cv::copyMakeBorder(reference, paddedReference, 0, 0, margin, rightMargin, cv::BORDER_CONSTANT,
                     128);
  cv::copyMakeBorder(other, paddedOther, 0, 0, margin, rightMargin, cv::BORDER_CONSTANT, 128);
  // Our own left-right check follows, so SGBM's is off (-1); speckles are
  // dropped after, both directions at once (SGBM's own pass is serial).
  auto matcher = cv::StereoSGBM::create(range.Min, range.Count, blockSize, 8 * area, 32 * area, -1,
                                        0, 10, 0, 0, cv::StereoSGBM::MODE_SGBM_3WAY);
  cv::Mat disparity;
  matcher->compute(paddedReference, paddedOther, disparity);
  return disparity;
}

// Both directions; the right view's disparities come from matching the
// mirrored pictures, where the right view plays the left.
TStereoMatch MatchBothWays(const cv::Mat& left, const cv::Mat& right, TRange wanted,
                           int blockSize) {
  const TRange range = WithinBudget(wanted, left.cols);
  cv::Mat leftMirror, rightMirror;
  cv::flip(left, leftMirror, 1);
  cv::flip(right, rightMirror, 1);
  int margins[2];
  cv::Mat padded[2] = {RunSgbm(left, right, range, blockSize, margins[0]),
                       RunSgbm(rightMirror, leftMirror, range, blockSize, margins[1])};
  // Speckles: patches under 200 pixels whose disparities differ from their
  // surroundings by more than 2 are dropped, which removes most wrong
  // matches across channels.
  cv::Mat raw[2];
  cv::parallel_for_(cv::Range(0, 2), [&](const cv::Range& sides) {
    for (int i = sides.start; i < sides.end; ++i) {
      cv::filterSpeckles(padded[i], (range.Min - 1) * static_cast<int>(kSubpixel), 200,
                         2 * static_cast<int>(kSubpixel));
      raw[i] = padded[i].colRange(margins[i], margins[i] + left.cols).clone();
    }
  });
  const cv::Mat& leftRaw = raw[0];
  cv::Mat rightRaw;
  cv::flip(raw[1], rightRaw, 1);

  const int width = left.cols;
  const int invalid = (range.Min - 1) * static_cast<int>(kSubpixel);
  TStereoMatch match;
  for (TViewDisparity* view : {&match.Left, &match.Right}) {
    view->Disparity = cv::Mat(left.size(), CV_32F, cv::Scalar(0));
    view->Valid = cv::Mat(left.size(), CV_8U, cv::Scalar(0));
  }
  // One pixel of disagreement is allowed: the two searches round apart.
  constexpr float kMaxDisagreement = 1.0f;
  cv::parallel_for_(cv::Range(0, left.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      const auto* leftRow = leftRaw.ptr<std::int16_t>(y);
      const auto* rightRow = rightRaw.ptr<std::int16_t>(y);
      struct TSide {
        const std::int16_t* Own;
        const std::int16_t* Other;
        TViewDisparity* View;
        int Sign;  // where the other view's pixel lies: x - d or x + d
      };
      const TSide sides[] = {{leftRow, rightRow, &match.Left, -1},
                             {rightRow, leftRow, &match.Right, +1}};
      for (const TSide& side : sides) {
        auto* disparity = side.View->Disparity.ptr<float>(y);
        auto* valid = side.View->Valid.ptr<std::uint8_t>(y);
        for (int x = 0; x < width; ++x) {
          if (side.Own[x] <= invalid) continue;
          const float d = side.Own[x] / kSubpixel;
          const long other = std::lround(x + side.Sign * d);
          if (other < 0 || other >= width || side.Other[other] <= invalid) continue;
          if (std::abs(side.Other[other] / kSubpixel - d) > kMaxDisagreement) continue;
          disparity[x] = d;
          valid[x] = 255;
        }
      }
    }
  });
  return match;
}

// The range a picture needs, found on a small copy searched over a quarter of
// its width either way and a margin for the coarse copy's error, trimmed to
// where nearly all checked matches lie.
TRange EstimateRange(const cv::Mat& left, const cv::Mat& right) {
  const double scale = std::min(1.0, static_cast<double>(kCoarseWidth) / left.cols);
  cv::Mat smallLeft = left, smallRight = right;
  if (scale < 1.0) {
    const cv::Size size = ScaledSize(left.size(), scale);
    cv::resize(left, smallLeft, size, 0, 0, cv::INTER_AREA);
    cv::resize(right, smallRight, size, 0, 0, cv::INTER_AREA);
  }
  const int half = RoundUpTo16(std::max(8, smallLeft.cols * 3 / 10));
  const TRange wide{-half, 2 * half};
  const double full = 1.0 / scale;
  const TRange fallback{static_cast<int>(std::floor(wide.Min * full)),
                        RoundUpTo16(static_cast<int>(std::ceil(wide.Count * full)))};
  if (smallLeft.cols < kMinMatchWidth || smallLeft.rows < kMinMatchHeight) return fallback;

  const TStereoMatch coarse =
      MatchBothWays(NormaliseLocally(smallLeft), NormaliseLocally(smallRight), wide, kBlockSize);
  std::vector<float> found;
  for (int y = 0; y < smallLeft.rows; ++y) {
    const auto* d = coarse.Left.Disparity.ptr<float>(y);
    const auto* v = coarse.Left.Valid.ptr<std::uint8_t>(y);
    for (int x = 0; x < smallLeft.cols; ++x)
      if (v[x]) found.push_back(d[x]);
  }
  // Too few matches to trust a percentile: keep the whole wide range.
  if (found.size() < static_cast<std::size_t>(smallLeft.total() / 100) + 1) return fallback;
  const auto at = [&](double fraction) {
    auto nth = found.begin() + static_cast<std::ptrdiff_t>(fraction * (found.size() - 1));
    std::nth_element(found.begin(), nth, found.end());
    return *nth;
  };
  const double low = at(0.01) * full, high = at(0.99) * full;
  // Margin: the coarse search's own error plus what the percentiles cut off.
  const double margin = 2.0 * full + 0.1 * (high - low) + 4.0;
  const int min = static_cast<int>(std::floor(low - margin));
  const int count = RoundUpTo16(static_cast<int>(std::ceil(high + margin)) - min + 1);
  return {min, std::min(count, fallback.Count)};
}

// Luma's detail, shared by both match channels, matches at no disparity
// whatever surface it shows; a match near zero stands only where the blurred
// channels, which have lost that detail, find about the same. `rescue`: a
// ghost takes the blurred channels' match where they have one, for channels
// whose own detail the JPEG has all but replaced by luma's.
void DropGhosts(TViewDisparity& match, const TViewDisparity& blurred, bool rescue) {
  constexpr float kAgree = 2.0f;
  for (int y = 0; y < match.Disparity.rows; ++y) {
    auto* d = match.Disparity.ptr<float>(y);
    const auto* b = blurred.Disparity.ptr<float>(y);
    const auto* confirmed = blurred.Valid.ptr<std::uint8_t>(y);
    auto* valid = match.Valid.ptr<std::uint8_t>(y);
    for (int x = 0; x < match.Disparity.cols; ++x) {
      if (!valid[x] || std::abs(d[x]) >= kGhost ||
          (confirmed[x] && std::abs(b[x] - d[x]) <= kAgree))
        continue;
      valid[x] = 0;
      if (rescue && confirmed[x] && std::abs(b[x]) >= kGhost) {
        d[x] = b[x];
        valid[x] = 255;
      }
    }
  }
}

}  // namespace

cv::Size ScaledSize(cv::Size size, double scale) {
  return {std::max(1, static_cast<int>(std::lround(size.width * scale))),
          std::max(1, static_cast<int>(std::lround(size.height * scale)))};
}

cv::Size WorkingSize(int width, int height, bool halfChroma) {
  // A big picture keeps at least half its size each way, up to twice the
  // pixels: its finer detail is matched and filled where the time and memory
  // allow it (a 6000 x 4000 picture's recovery 0.3 s and 40 MiB dearer).
  // Chroma at full resolution has that detail in a smaller picture too
  // (a 1280 x 960 one is matched whole), where halved chroma has none beyond
  // half the size each way to match on.
  constexpr double kWorkingPixels = 700'000.0, kMostWorkingPixels = 1'400'000.0;
  constexpr double kFullChromaPixels = 1'250'000.0;
  constexpr double kWorkingWidth = 8192.0;
  const double pixels = double{1} * width * height;
  double working = std::clamp(pixels / 4, kWorkingPixels, kMostWorkingPixels);
  if (!halfChroma) working = std::max(working, std::min(pixels, kFullChromaPixels));
  const double scale = std::min({1.0, std::sqrt(working / pixels), kWorkingWidth / width});
  return ScaledSize({width, height}, scale);
}

TStereoMatch MatchViews(const cv::Mat& anaglyph, const frames::TAnaglyphScheme& scheme,
                        bool halfChroma) {
  CV_Assert(anaglyph.type() == CV_8UC3);
  cv::Mat left, right;
  cv::extractChannel(anaglyph, left, static_cast<int>(scheme.Left.Match));
  cv::extractChannel(anaglyph, right, static_cast<int>(scheme.Right.Match));
  if (left.cols < kMinMatchWidth || left.rows < kMinMatchHeight) {
    TStereoMatch none;
    for (TViewDisparity* view : {&none.Left, &none.Right}) {
      view->Disparity = cv::Mat(left.size(), CV_32F, cv::Scalar(0));
      view->Valid = cv::Mat(left.size(), CV_8U, cv::Scalar(0));
    }
    return none;
  }
  const TRange range = EstimateRange(left, right);
  if (!halfChroma)
    return MatchBothWays(NormaliseLocally(left), NormaliseLocally(right), range, kBlockSize);
  TStereoMatch match =
      MatchBothWays(NormaliseLocally(left), NormaliseLocally(right), range, kHalfChromaBlockSize);
  cv::GaussianBlur(left, left, cv::Size(0, 0), kGhostBlur);
  cv::GaussianBlur(right, right, cv::Size(0, 0), kGhostBlur);
  const TStereoMatch blurred =
      MatchBothWays(NormaliseLocally(left), NormaliseLocally(right), range, kHalfChromaBlockSize);
  // Blue weighs least in luma, so a JPEG's blue has hardly any detail of its
  // own: matched on it, whole surfaces are ghosts.
  const bool blue =
      scheme.Left.Match == frames::TChannel::Blue || scheme.Right.Match == frames::TChannel::Blue;
  DropGhosts(match.Left, blurred.Left, blue);
  DropGhosts(match.Right, blurred.Right, blue);
  return match;
}

}  // namespace colour

#include "colour/film_colour.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "colour/colour.h"
#include "colour/matching.h"
#include "colour/transfer.h"

namespace colour {
namespace {

// The pan is found on a copy about this wide; phase correlation is exact to
// a fraction of its pixel.
constexpr int kPanWidth = 384;
// Change is judged per block of this many working pixels a side, on the mean
// absolute difference of the frame's channels; sensor noise averages out
// well below the threshold, a moved edge does not.
constexpr int kBlock = 16;
constexpr float kChanged = 6.0f;
// Blocks entering at the picture's edge during a pan count as changed; a
// few per cent of them still reuse the match, more call for a new one.
constexpr double kMostChanged = 0.03;
// A pan carried further than this (working pixels) is matched again, as
// the strip that entered has only its edge's colours.
constexpr double kFarthestCarry = 12.0;

void CheckSize(int width, int height) {
  if (width < 1 || height < 1) throw std::invalid_argument("colour: film frames of no pixels");
  if (std::int64_t{width} * height > kMaxPixels) throw std::length_error("colour: frame too large");
}

// As the single picture's check: the views hold every channel between them,
// none twice, and each is matched on a channel of its own.
void CheckScheme(const frames::TAnaglyphScheme& scheme) {
  const auto matchedOnOwn = [](const frames::TAnaglyphView& view) {
    return static_cast<unsigned>(view.Match) <= static_cast<unsigned>(frames::TChannel::Red) &&
           (view.Channels & frames::ChannelBit(view.Match)) != 0;
  };
  if ((scheme.Left.Channels & scheme.Right.Channels) != 0 ||
      (scheme.Left.Channels | scheme.Right.Channels) != 7 || !matchedOnOwn(scheme.Left) ||
      !matchedOnOwn(scheme.Right)) {
    throw std::invalid_argument("colour: the scheme's views do not share out blue, green and red");
  }
}

bool IsGrey(const cv::Mat& frame) {
  for (int y = 0; y < frame.rows; ++y) {
    const std::uint8_t* p = frame.ptr<std::uint8_t>(y);
    for (int x = 0; x < 3 * frame.cols; x += 3)
      if (p[x] != p[x + 1] || p[x] != p[x + 2]) return false;
  }
  return true;
}

// A view's present channels as one grey level, as the fill's guide is made.
cv::Mat GuideOf(const cv::Mat& working, const frames::TAnaglyphView& view) {
  std::vector<cv::Mat> channels;
  cv::split(working, channels);
  std::vector<int> kept;
  for (int c = 0; c < 3; ++c)
    if (view.Channels & frames::ChannelBit(static_cast<frames::TChannel>(c))) kept.push_back(c);
  if (kept.size() == 1) return channels[kept[0]];
  cv::Mat grey;
  cv::addWeighted(channels[kept[0]], 0.5, channels[kept[1]], 0.5, 0.0, grey);
  return grey;
}

cv::Mat PanCopy(const cv::Mat& working, const frames::TAnaglyphScheme& scheme) {
  cv::Mat channel, small, value;
  cv::extractChannel(working, channel, static_cast<int>(scheme.Left.Match));
  const double scale = std::min(1.0, static_cast<double>(kPanWidth) / working.cols);
  cv::resize(channel, small, ScaledSize(working.size(), scale), 0, 0, cv::INTER_AREA);
  small.convertTo(value, CV_32F);
  return value;
}

// Moves a working-size map by `shift`: what was at p is now at p + shift.
// The edge's values fill what entered.
cv::Mat Moved(const cv::Mat& map, cv::Point2d shift, int interpolation) {
  if (shift == cv::Point2d()) return map;
  const cv::Matx23d move(1, 0, shift.x, 0, 1, shift.y);
  cv::Mat moved;
  cv::warpAffine(map, moved, move, map.size(), interpolation, cv::BORDER_REPLICATE);
  return moved;
}

TViewTransfer Moved(const TViewTransfer& view, cv::Point2d shift, const cv::Mat& guide) {
  TViewTransfer moved{guide,
                      Moved(view.Disparity, shift, cv::INTER_LINEAR),
                      Moved(view.Visible, shift, cv::INTER_NEAREST),
                      {}};
  for (const cv::Mat& difference : view.Difference)
    moved.Difference.push_back(Moved(difference, shift, cv::INTER_LINEAR));
  return moved;
}

// Per block, the mean absolute difference of two working copies over all
// three channels.
cv::Mat BlockChange(const cv::Mat& now, const cv::Mat& before) {
  cv::Mat difference, grey, blocks;
  cv::absdiff(now, before, difference);
  cv::transform(difference, grey, cv::Matx13f(1.0f / 3, 1.0f / 3, 1.0f / 3));
  const cv::Size count((now.cols + kBlock - 1) / kBlock, (now.rows + kBlock - 1) / kBlock);
  cv::resize(grey, blocks, count, 0, 0, cv::INTER_AREA);
  blocks.convertTo(blocks, CV_32F);
  return blocks;
}

// The share of the new fill a working pixel takes: all of it where its block
// changed, a third where it held still, so noise in the new match is
// averaged over a few matches instead of showing at once.
cv::Mat NewShare(const cv::Mat& change, cv::Size working) {
  constexpr float kStillShare = 1.0f / 3;
  cv::Mat share = cv::min(cv::max(change / kChanged, 0.0), 1.0);
  share = kStillShare + (1.0f - kStillShare) * share;
  cv::Mat full;
  cv::resize(share, full, working, 0, 0, cv::INTER_LINEAR);
  return full;
}

void EaseIn(TViewTransfer& now, const TViewTransfer& before, const cv::Mat& share) {
  const cv::Mat keep = 1.0f - share;
  for (std::size_t i = 0; i < now.Difference.size(); ++i)
    now.Difference[i] = now.Difference[i].mul(share) + before.Difference[i].mul(keep);
}

// The caller's whole views as one band.
class TFrameViews final : public TViewSink {
 public:
  TFrameViews(int height, std::uint8_t* left, std::uint8_t* right)
      : height_(height), left_(left), right_(right) {}
  int BandRows() const override { return height_; }
  std::uint8_t* LeftBand() override { return left_; }
  std::uint8_t* RightBand() override { return right_; }
  bool BandDone(int, int) override { return true; }

 private:
  int height_;
  std::uint8_t *left_, *right_;
};

}  // namespace

struct TFilmColour::TState {
  int Width, Height;
  frames::TAnaglyphScheme Scheme;
  cv::Size Working;
  // The frame the kept match was made on, and what was made of it.
  bool Anchored = false;
  cv::Mat AnchorWorking, AnchorPan;
  TWorkingTransfer Anchor;

  // halfChroma: the frame came through half-resolution chroma, as a film's
  // frames nearly always do (SharesFineDetail).
  TWorkingTransfer Match(const TImageView& frame, const cv::Mat& working, bool halfChroma) const {
    return FillWorkingCopy(working, MatchWorkingCopy(frame, working, Scheme, halfChroma), Scheme);
  }
};

TFilmColour::TFilmColour(int width, int height, const frames::TAnaglyphScheme& scheme) {
  CheckSize(width, height);
  CheckScheme(scheme);
  // One working size for the whole film, told before its first frame: a
  // film's frames nearly always come through halved chroma.
  state_ = std::make_unique<TState>(
      TState{width, height, scheme, WorkingSize(width, height, true), false, {}, {}, {}});
}

TFilmColour::~TFilmColour() = default;

TFilmStep TFilmColour::Recover(const std::uint8_t* bgr, std::uint8_t* left, std::uint8_t* right,
                               bool cut) {
  TState& s = *state_;
  const std::size_t bytes = std::size_t{3} * s.Width * s.Height;
  // OpenCV only reads through this header; the frame is never written.
  const cv::Mat frame(s.Height, s.Width, CV_8UC3, const_cast<std::uint8_t*>(bgr));
  if (IsGrey(frame)) {
    std::memcpy(left, bgr, bytes);
    std::memcpy(right, bgr, bytes);
    s.Anchored = false;
    return TFilmStep::Grey;
  }
  cv::Mat working;
  if (s.Working == frame.size())
    working = frame;
  else
    cv::resize(frame, working, s.Working, 0, 0, cv::INTER_AREA);
  const cv::Mat pan = PanCopy(working, s.Scheme);

  const bool halfChroma = SharesFineDetail({s.Width, s.Height, bgr}, s.Scheme);
  TFilmStep step = TFilmStep::Fresh;
  TWorkingTransfer transfer;
  if (s.Anchored && !cut) {
    // Phase correlation wants a few pixels a side; a strip of a frame is
    // taken as still, and the change per block decides.
    constexpr int kLeastPanSide = 8;
    const cv::Point2d found = std::min(pan.cols, pan.rows) >= kLeastPanSide
                                  ? cv::phaseCorrelate(s.AnchorPan, pan)
                                  : cv::Point2d();
    cv::Point2d shift = found * (static_cast<double>(s.Working.width) / pan.cols);
    // Noise alone moves the peak by hundredths: a still scene stays exact.
    if (std::hypot(shift.x, shift.y) < 0.1) shift = {};
    const cv::Mat change = BlockChange(working, Moved(s.AnchorWorking, shift, cv::INTER_LINEAR));
    const double changed = static_cast<double>(cv::countNonZero(change > kChanged)) /
                           static_cast<double>(change.total());
    const TWorkingTransfer moved{Moved(s.Anchor.Left, shift, GuideOf(working, s.Scheme.Left)),
                                 Moved(s.Anchor.Right, shift, GuideOf(working, s.Scheme.Right))};
    if (changed <= kMostChanged && std::hypot(shift.x, shift.y) <= kFarthestCarry) {
      transfer = moved;
      step = TFilmStep::Carried;
    } else {
      transfer = s.Match({s.Width, s.Height, bgr}, working, halfChroma);
      const cv::Mat share = NewShare(change, s.Working);
      EaseIn(transfer.Left, moved.Left, share);
      EaseIn(transfer.Right, moved.Right, share);
      step = TFilmStep::Rematched;
    }
  } else {
    transfer = s.Match({s.Width, s.Height, bgr}, working, halfChroma);
  }
  if (step != TFilmStep::Carried) {
    s.Anchored = true;
    s.AnchorWorking = working.clone();
    s.AnchorPan = pan;
    s.Anchor = transfer;
  }
  TFrameViews views(s.Height, left, right);
  // A film's frames are seen in motion and give no depth map: the search
  // at full size would cost a third of the frame rate for nothing seen.
  ComposeViews({s.Width, s.Height, bgr}, s.Scheme, transfer, {halfChroma, true, false}, views);
  return step;
}

}  // namespace colour

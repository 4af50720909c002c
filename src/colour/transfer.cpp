#include "colour/transfer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/flann.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <vector>

namespace colour {
namespace {

// How a view is built from the anaglyph: which channels it keeps and which
// it lost, which kept channel the lost ones' differences are taken against,
// which lost one the other view is matched by, and on which side of a pixel
// the other view's match lies. A view keeps one channel or two, as the
// scheme's check in colour.cpp makes sure.
struct TViewLayout {
  std::array<int, 2> Kept;
  int KeptCount;
  std::array<int, 2> Lost;
  int LostCount;
  int Reference;
  int OtherReference;
  int Sign;
};

TViewLayout LayoutOf(const frames::TAnaglyphView& view, const frames::TAnaglyphView& other,
                     int sign) {
  TViewLayout layout{{},  0, {}, 0, static_cast<int>(view.Match), static_cast<int>(other.Match),
                     sign};
  for (int channel = 0; channel < 3; ++channel) {  // blue, green, red
    if (view.Channels & frames::ChannelBit(static_cast<frames::TChannel>(channel)))
      layout.Kept[layout.KeptCount++] = channel;
    else
      layout.Lost[layout.LostCount++] = channel;
  }
  return layout;
}

// The left view's pixel x shows what the right view shows at x - d.
TViewLayout LeftLayout(const frames::TAnaglyphScheme& scheme) {
  return LayoutOf(scheme.Left, scheme.Right, -1);
}
TViewLayout RightLayout(const frames::TAnaglyphScheme& scheme) {
  return LayoutOf(scheme.Right, scheme.Left, +1);
}

// Differences are taken as log ratios: a surface's colour ratios hold under
// its shading, where plain differences shrink and grow with brightness. The
// offset keeps dark pixels from turning noise into huge ratios.
constexpr float kDark = 8.0f;

cv::Mat LogRatio(const cv::Mat& value, const cv::Mat& reference) {
  cv::Mat top, bottom;
  cv::log(value + kDark, top);
  cv::log(reference + kDark, bottom);
  return top - bottom;
}

// A view's guide: its kept channels as one grey level.
cv::Mat Guide(const std::vector<cv::Mat>& channels, const TViewLayout& layout) {
  if (layout.KeptCount == 1) return channels[layout.Kept[0]];
  cv::Mat grey;
  cv::addWeighted(channels[layout.Kept[0]], 0.5, channels[layout.Kept[1]], 0.5, 0.0, grey);
  return grey;
}

// Calls gap(start, end) for each run [start, end) of a row's `width` pixels
// where `marked` is 0.
template <typename TGap>
void ForEachGap(const std::uint8_t* marked, int width, TGap gap) {
  for (int x = 0; x < width;) {
    if (marked[x]) {
      ++x;
      continue;
    }
    const int start = x;
    while (x < width && !marked[x]) ++x;
    gap(start, x);
  }
}

// Where a gap [start, end) between two surfaces passes from the one before it
// to the one after: the split whose two parts look most like the guide just
// outside their ends. Texture on either surface (a patterned cloth) has
// steps as strong as the edge between them; the level of the whole part
// tells them apart. The split is sought in [lowest, highest] only; with a
// `likely` split (-1: none), each pixel away from it costs kAway levels.
int SplitBetweenSurfaces(const std::uint8_t* g, int start, int end, int width, int lowest,
                         int highest, int likely) {
  constexpr float kAway = 30.0f;
  constexpr int kSample = 3;
  const auto levelOf = [&](int from, int to) {
    from = std::clamp(from, 0, width), to = std::clamp(to, 0, width);
    int sum = 0;
    for (int k = from; k < to; ++k) sum += g[k];
    return to > from ? static_cast<float>(sum) / (to - from) : 0.0f;
  };
  const float before = levelOf(start - kSample, start), after = levelOf(end, end + kSample);
  // cost(split) = sum over [start, split) of |g - before| + over [split, end) of |g - after|
  float cost = 0;
  for (int k = start; k < end; ++k) cost += std::abs(g[k] - after);
  for (int k = start; k < lowest; ++k) cost += std::abs(g[k] - before) - std::abs(g[k] - after);
  const auto away = [&](int at) {
    return likely < 0 ? 0.0f : kAway * static_cast<float>(std::abs(at - likely));
  };
  float best = cost + away(lowest);
  int split = lowest;
  for (int k = lowest; k < highest; ++k) {
    cost += std::abs(g[k] - before) - std::abs(g[k] - after);
    if (cost + away(k + 1) < best) best = cost + away(k + 1), split = k + 1;
  }
  return split;
}

// Where a split the guide moved off the step's width (`likely`) may end up:
// the part it gives the far surface must look like that surface just beyond
// the gap, [farFrom, farTo). A run of pixels outside those levels stops it
// (a near object's untextured part at another level, as a saturated nose
// through a JPEG, whose rows would otherwise split one way or the other); a
// run, so that a blended edge pixel or a JPEG's ringing does not. The sample
// may reach past the far surface's first pixels; that only widens its levels.
int WithinFarSurface(const std::uint8_t* g, int split, int likely, int farFrom, int farTo) {
  constexpr int kMargin = 12, kRun = 3;
  int low = 255, high = 0;
  for (int k = farFrom; k < farTo; ++k)
    low = std::min<int>(low, g[k]), high = std::max<int>(high, g[k]);
  const auto unlike = [&](int k) { return g[k] < low - kMargin || g[k] > high + kMargin; };
  int run = 0;
  if (split < likely) {  // the far part [split, ...) grew leftwards
    for (int k = likely - 1; k >= split; --k) {
      run = unlike(k) ? run + 1 : 0;
      if (run == kRun) return k + kRun;
    }
  } else {  // the far part [..., split) grew rightwards
    for (int k = likely; k < split; ++k) {
      run = unlike(k) ? run + 1 : 0;
      if (run == kRun) return k - kRun + 1;
    }
  }
  return split;
}

// Whether a gap between two ends on one surface is that surface too: its
// guide stays within the levels seen just outside its ends. A thin object
// that was not matched at all (a leaf across the background) leaves them.
bool LooksLikeItsEnds(const std::uint8_t* g, int start, int end, int width) {
  constexpr int kSample = 4, kMargin = 12;
  int low = 255, high = 0;
  for (int k = std::max(0, start - kSample); k < std::min(width, end + kSample); ++k) {
    if (k >= start && k < end) continue;
    low = std::min<int>(low, g[k]), high = std::max<int>(high, g[k]);
  }
  for (int k = start; k < end; ++k)
    if (g[k] < low - kMargin || g[k] > high + kMargin) return false;
  return true;
}

// Disparities for the pixels the check turned down, carried along the row
// from the matched pixels at both ends of each gap. Ends that agree are
// joined by a straight line (a slanted surface). Across a depth step the two
// ends meet where the guide passes from one surface to the other: the pixels
// the other view cannot see lie beside that edge on the farther surface, so
// they take the farther disparity and then fail the visibility test. That
// hidden band lies on the farther side of the gap (left of a nearer object
// in the left view, right of it in the right view, `sign`) and is as wide as
// the step, so the farther part is never made narrower than the step, and
// no wider unless the guide clearly says so.
cv::Mat CarryDisparity(const TViewDisparity& match, const cv::Mat& guide, int sign,
                       cv::Mat& trusted) {
  constexpr float kStep = 2.0f;
  constexpr int kShortGap = 4;
  cv::Mat dense = match.Disparity.clone();
  trusted = match.Valid.clone();
  // The farthest matched surface along the row within kReach. A gap whose
  // ends lie well in front of it is most likely that near surface's own
  // untextured part (a saturated patch); a thin object the matcher missed
  // stands in front of a farther one.
  constexpr int kReach = 256;
  constexpr float kFarNearer = 10.0f;
  cv::Mat farthestMap = match.Disparity.clone();
  farthestMap.setTo(std::numeric_limits<float>::max(), match.Valid == 0);
  cv::erode(farthestMap, farthestMap, cv::Mat::ones(1, 2 * kReach + 1, CV_8U));
  // Rows are carried alone.
  cv::parallel_for_(cv::Range(0, dense.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      auto* d = dense.ptr<float>(y);
      const auto* v = match.Valid.ptr<std::uint8_t>(y);
      const auto* g = guide.ptr<std::uint8_t>(y);
      const auto* farthest = farthestMap.ptr<float>(y);
      ForEachGap(v, dense.cols, [&](int start, int x) {
        const bool before = start > 0, after = x < dense.cols;
        if (!before || !after) {
          std::fill(d + start, d + x, before ? d[start - 1] : after ? d[x] : 0.0f);
          return;
        }
        const float first = d[start - 1], last = d[x];
        if (std::abs(first - last) <= kStep) {
          const float span = static_cast<float>(x - start + 1);
          for (int k = start; k < x; ++k) d[k] = first + (last - first) * (k - start + 1) / span;
          if (x - start <= kShortGap || std::min(first, last) >= farthest[start] + kFarNearer ||
              LooksLikeItsEnds(g, start, x, dense.cols))
            std::fill(trusted.ptr<std::uint8_t>(y) + start, trusted.ptr<std::uint8_t>(y) + x, 255);
          return;
        }
        const int hidden = std::min(x - start, static_cast<int>(std::abs(first - last)));
        // The band the other view cannot see is as wide as the step, and the
        // far surface's matched pixels begin just beyond it: the split lies
        // there unless the guide tells the surfaces apart by more than
        // kAway a pixel, and then only across pixels like the far surface's,
        // so that an untextured part of the near object (a saturated patch)
        // still reaches its edge.
        constexpr int kFarSample = 8;
        int lowest = start, highest = x, likely = -1;
        if (sign < 0 && last > first) lowest = likely = start + hidden;
        if (sign > 0 && first > last) highest = likely = x - hidden;
        int split = SplitBetweenSurfaces(g, start, x, dense.cols, lowest, highest, likely);
        if (likely >= 0 && split != likely)
          split = sign > 0
                      ? WithinFarSurface(g, split, likely, x, std::min(dense.cols, x + kFarSample))
                      : WithinFarSurface(g, split, likely, std::max(0, start - kFarSample), start);
        std::fill(d + start, d + split, first);
        std::fill(d + split, d + x, last);
      });
    }
  });
  return dense;
}

// The lowest disparity whose weight, with every lower one's, reaches `half`:
// a selection that narrows to the part holding it, as a sort of the whole
// window would find it at several times the cost.
float WeightedMedian(std::pair<float, float>* begin, std::pair<float, float>* end, float half) {
  // Each round keeps a part that holds the answer and some weight, so none
  // is ever empty; a pivot that would split nothing (NaN) ends the rounds.
  while (end - begin > 16) {
    const float a = begin->first, b = begin[(end - begin) / 2].first, c = (end - 1)->first;
    const float pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
    if (std::isnan(pivot)) break;
    auto* lower = std::partition(begin, end, [&](const auto& e) { return e.first < pivot; });
    auto* upper = std::partition(lower, end, [&](const auto& e) { return e.first == pivot; });
    float below = 0, at = 0;
    for (auto* it = begin; it != lower; ++it) below += it->second;
    for (auto* it = lower; it != upper; ++it) at += it->second;
    if (half <= below) {
      end = lower;
    } else if (half <= below + at) {
      return pivot;
    } else {
      half -= below + at;
      begin = upper;
    }
  }
  std::sort(begin, end);
  float sum = 0;
  for (auto* it = begin; it != end; ++it) {
    sum += it->second;
    if (sum >= half) return it->first;
  }
  return (end - 1)->first;
}

// The weights of the disparity medians: how alike a neighbour's guide value
// is to the centre's, falling by e every 10 levels.
const std::array<float, 256>& GuideLikeness() {
  static const std::array<float, 256> likeness = [] {
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = std::exp(-i / 10.0f);
    return table;
  }();
  return likeness;
}

// Each row's gaps are carried alone, so one row's split between two
// surfaces can differ from its neighbours' and streak across an object. A
// carried disparity takes the weighted median of its column's over 17 rows,
// each weighted by how alike its guide value is; matched ones stay.
cv::Mat AcrossRows(const cv::Mat& carried, const TViewDisparity& match, const cv::Mat& guide) {
  constexpr int kRadius = 8;
  const std::array<float, 256>& likeness = GuideLikeness();
  cv::Mat column = carried.clone();
  cv::parallel_for_(cv::Range(0, carried.rows), [&](const cv::Range& rows) {
    std::vector<std::pair<float, float>> window;  // disparity, weight
    window.reserve(2 * kRadius + 1);
    for (int y = rows.start; y < rows.end; ++y) {
      const int top = std::max(0, y - kRadius), bottom = std::min(carried.rows - 1, y + kRadius);
      const auto* valid = match.Valid.ptr<std::uint8_t>(y);
      const auto* centre = guide.ptr<std::uint8_t>(y);
      auto* out = column.ptr<float>(y);
      for (int x = 0; x < carried.cols; ++x) {
        if (valid[x]) continue;
        window.clear();
        float total = 0;
        for (int j = top; j <= bottom; ++j) {
          const float w = likeness[static_cast<std::size_t>(
              std::abs(guide.ptr<std::uint8_t>(j)[x] - centre[x]))];
          window.emplace_back(carried.ptr<float>(j)[x], w);
          total += w;
        }
        out[x] = WeightedMedian(window.data(), window.data() + window.size(), 0.5f * total);
      }
    }
  });
  return column;
}

// Block matching lets the side with more texture spread a few pixels over
// a depth edge. A weighted median over a small window, each neighbour
// weighted by how alike its guide value is, puts the disparity edges back on
// the picture's edges; only windows that hold a depth step are touched.
cv::Mat AlignToEdges(const cv::Mat& guide, const TViewDisparity& match, int sign,
                     cv::Mat& trusted) {
  constexpr int kRadius = 4;
  constexpr float kFlat = 2.0f;  // a window spanning less than this has no depth step
  const cv::Mat dense = AcrossRows(CarryDisparity(match, guide, sign, trusted), match, guide);
  cv::Mat aligned = dense.clone();
  const cv::Mat square = cv::Mat::ones(2 * kRadius + 1, 2 * kRadius + 1, CV_8U);
  cv::Mat highest, lowest;
  cv::dilate(dense, highest, square);
  cv::erode(dense, lowest, square);
  const cv::Mat step = highest - lowest >= kFlat;
  const std::array<float, 256>& likeness = GuideLikeness();
  cv::parallel_for_(cv::Range(0, dense.rows), [&](const cv::Range& rows) {
    std::vector<std::pair<float, float>> window;  // disparity, weight
    window.reserve((2 * kRadius + 1) * (2 * kRadius + 1));
    for (int y = rows.start; y < rows.end; ++y) {
      const int top = std::max(0, y - kRadius), bottom = std::min(dense.rows - 1, y + kRadius);
      auto* out = aligned.ptr<float>(y);
      const auto* centre = guide.ptr<std::uint8_t>(y);
      const auto* hasStep = step.ptr<std::uint8_t>(y);
      for (int x = 0; x < dense.cols; ++x) {
        if (!hasStep[x]) continue;
        const int left = std::max(0, x - kRadius), right = std::min(dense.cols - 1, x + kRadius);
        window.clear();
        float total = 0;
        for (int j = top; j <= bottom; ++j) {
          const auto* d = dense.ptr<float>(j);
          const auto* g = guide.ptr<std::uint8_t>(j);
          for (int i = left; i <= right; ++i) {
            const float w = likeness[static_cast<std::size_t>(std::abs(g[i] - centre[x]))];
            window.emplace_back(d[i], w);
            total += w;
          }
        }
        out[x] = WeightedMedian(window.data(), window.data() + window.size(), 0.5f * total);
      }
    }
  });
  return aligned;
}

// A pixel is shown by the other view unless its match falls outside the
// picture or on a surface that the other view sees nearer (an occlusion).
cv::Mat VisibleInOtherView(const cv::Mat& own, const cv::Mat& other, int sign) {
  constexpr float kTolerance = 1.0f;
  cv::Mat visible(own.size(), CV_8U, cv::Scalar(0));
  cv::parallel_for_(cv::Range(0, own.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      const auto* d = own.ptr<float>(y);
      const auto* o = other.ptr<float>(y);
      auto* v = visible.ptr<std::uint8_t>(y);
      for (int x = 0; x < own.cols; ++x) {
        const long match = std::lround(x + sign * d[x]);
        if (match >= 0 && match < own.cols && o[match] <= d[x] + kTolerance) v[x] = 255;
      }
    }
  });
  return visible;
}

// Each lost channel as the other view shows it, sampled along the row at the
// disparity (clamped to the picture; such pixels are hidden anyway). Written
// out because cv::remap refuses pictures 32767 pixels wide or more.
cv::Mat WarpFromOtherView(const cv::Mat& source, const cv::Mat& disparity, int sign) {
  cv::Mat warped(source.size(), CV_32F);
  const float last = source.cols - 1.0f;
  cv::parallel_for_(cv::Range(0, source.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      const auto* d = disparity.ptr<float>(y);
      const auto* in = source.ptr<std::uint8_t>(y);
      auto* out = warped.ptr<float>(y);
      for (int x = 0; x < source.cols; ++x) {
        const float at = std::clamp(x + sign * d[x], 0.0f, last);
        const int s0 = static_cast<int>(at), s1 = std::min(s0 + 1, source.cols - 1);
        const float f = at - s0;
        out[x] = (1 - f) * in[s0] + f * in[s1];
      }
    }
  });
  return warped;
}

// For hidden pixels, the difference of the nearest shown pixel along the row
// on the farther side: what the background next to an occlusion looks like.
cv::Mat FromBackgroundSide(const cv::Mat& difference, const cv::Mat& visible,
                           const cv::Mat& disparity) {
  cv::Mat carried = difference.clone();
  cv::parallel_for_(cv::Range(0, carried.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      auto* c = carried.ptr<float>(y);
      const auto* v = visible.ptr<std::uint8_t>(y);
      const auto* d = disparity.ptr<float>(y);
      ForEachGap(v, carried.cols, [&](int start, int end) {
        const bool before = start > 0, after = end < carried.cols;
        if (!before && !after) return;
        const int from = !after || (before && d[start - 1] <= d[end]) ? start - 1 : end;
        std::fill(c + start, c + end, c[from]);
      });
    }
  });
  return carried;
}

// The offsets a hidden pixel looks at, ring by ring outwards: dense near
// it, sparser far off, so that a band as wide as a tenth of the picture
// still reaches the surface beside it at a bounded cost.
struct TRing {
  std::vector<cv::Point> Offsets;
  float Weight;  // nearer rings count more
};

const std::vector<TRing>& Rings() {
  static const std::vector<TRing> rings = [] {
    std::vector<TRing> all;
    constexpr float kPi = 3.14159265f;
    for (float radius = 1.0f; radius <= 160.0f; radius = std::max(radius + 1.0f, radius * 1.25f)) {
      TRing ring{{}, 1.0f / radius};
      const int count = std::max(8, static_cast<int>(std::lround(kPi * radius / 1.5f)));
      for (int k = 0; k < count; ++k) {
        const float angle = 2.0f * kPi * (k + 0.5f * (all.size() % 2)) / count;
        ring.Offsets.emplace_back(static_cast<int>(std::lround(radius * std::cos(angle))),
                                  static_cast<int>(std::lround(radius * std::sin(angle))));
      }
      all.push_back(std::move(ring));
    }
    return all;
  }();
  return rings;
}

// A view that keeps one channel has no second one to tell colours apart by;
// its level against the brightest level nearby stands in: shading scales
// both alike, so that a motif darker than the cloth around it is not taken
// for the cloth's own colour in a shadow. The brightest is sought within 13
// working pixels: against 10, the 960 x 540 pair's left view gained 0.4 dB,
// the 6000 x 4000 pair's 0.2, the others moved by 0.1 dB or less.
cv::Mat AgainstBrightest(const cv::Mat& channel) {
  constexpr int kRadius = 13;
  cv::Mat smooth, brightest;
  cv::blur(channel, smooth, cv::Size(3, 3));
  cv::dilate(
      smooth, brightest,
      cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * kRadius + 1, 2 * kRadius + 1)));
  cv::Mat value, top, relative;
  channel.convertTo(value, CV_32F);
  brightest.convertTo(top, CV_32F);
  cv::divide(value, top + kDark, value, 255.0);
  value.convertTo(relative, CV_8U);
  return relative;
}

// The lost channels' mean ratio over the shown pixels of one region, by the
// levels of the kept channels and by depth: what a view that keeps one
// channel falls back on where the rings find too few alike pixels, as in a
// band the other view cannot see that is wider than they reach. The picture
// is cut into 3 x 3 regions, each gathering its neighbours too, and every
// depth bucket holds the pixels of all farther ones.
class TLevelTable {
 public:
  TLevelTable(const cv::Mat& first, const cv::Mat& second, const cv::Mat& disparity,
              const cv::Mat& visible, const std::vector<cv::Mat>& differences);
  // The mean ratios of shown pixels with levels near (a, b) no nearer than
  // `nearest`, in the region of (x, y); false when too few are known. Depth
  // is told by the bucket, so a pixel up to a bucket (a sixteenth of the
  // shown range) nearer may count, as the rings let a little nearer count:
  // the farthest surface's band would otherwise find nothing at all.
  bool Lookup(int x, int y, int a, int b, float nearest, float* ratios) const;

 private:
  static constexpr int kRegions = 3, kBuckets = 16, kBins = 64, kLevelShift = 2;
  static constexpr int kCells = 3;        // a count and up to two lost channels' sums
  static constexpr float kKnown = 10.0f;  // shown pixels below which a lookup knows nothing

  // Which third of `size` holds `at`.
  static int PartOf(int at, int size) { return std::min(kRegions - 1, at * kRegions / size); }
  int RegionOf(int x, int y) const { return PartOf(y, height_) * kRegions + PartOf(x, width_); }
  int BucketOf(float d) const {
    const float bucket = (d - lowest_) * bucketScale_;
    return bucket >= kBuckets - 1 ? kBuckets - 1 : bucket > 0 ? static_cast<int>(bucket) : 0;
  }
  static std::size_t Index(int region, int bucket, int a, int b) {
    return ((static_cast<std::size_t>(region * kBuckets + bucket) * kBins + a) * kBins + b) *
           kCells;
  }

  int width_, height_, count_;
  float lowest_ = 0, bucketScale_ = 0;
  std::vector<float> cells_;
};

TLevelTable::TLevelTable(const cv::Mat& first, const cv::Mat& second, const cv::Mat& disparity,
                         const cv::Mat& visible, const std::vector<cv::Mat>& differences)
    : width_(disparity.cols),
      height_(disparity.rows),
      count_(static_cast<int>(differences.size())),
      cells_(std::size_t{kRegions} * kRegions * kBuckets * kBins * kBins * kCells, 0.0f) {
  double lowest = 0, highest = 0;
  cv::minMaxLoc(disparity, &lowest, &highest, nullptr, nullptr, visible);
  lowest_ = static_cast<float>(lowest);
  if (highest > lowest) bucketScale_ = static_cast<float>(kBuckets / (highest - lowest));
  // A region to a task, gathering its own pixels and its neighbours' in the
  // order one pass over the picture would.
  cv::parallel_for_(cv::Range(0, kRegions * kRegions), [&](const cv::Range& regions) {
    for (int region = regions.start; region < regions.end; ++region) {
      const int ty = region / kRegions, tx = region % kRegions;
      for (int y = 0; y < height_; ++y) {
        if (std::abs(PartOf(y, height_) - ty) > 1) continue;
        const auto* shown = visible.ptr<std::uint8_t>(y);
        const auto* d = disparity.ptr<float>(y);
        const auto* a = first.ptr<std::uint8_t>(y);
        const auto* b = second.ptr<std::uint8_t>(y);
        for (int x = 0; x < width_; ++x) {
          if (!shown[x]) continue;
          if (std::abs(PartOf(x, width_) - tx) > 1) continue;
          float* cell =
              &cells_[Index(region, BucketOf(d[x]), a[x] >> kLevelShift, b[x] >> kLevelShift)];
          cell[0] += 1.0f;
          for (int i = 0; i < count_; ++i)
            cell[1 + i] += differences[static_cast<std::size_t>(i)].ptr<float>(y)[x];
        }
      }
      for (int bucket = 1; bucket < kBuckets; ++bucket)
        for (int a = 0; a < kBins; ++a)
          for (int b = 0; b < kBins; ++b)
            for (int k = 0; k < kCells; ++k)
              cells_[Index(region, bucket, a, b) + k] +=
                  cells_[Index(region, bucket - 1, a, b) + k];
    }
  });
}

bool TLevelTable::Lookup(int x, int y, int a, int b, float nearest, float* ratios) const {
  const int region = RegionOf(x, y), bucket = BucketOf(nearest);
  const int ia = a >> kLevelShift, ib = b >> kLevelShift;
  float sums[kCells] = {0, 0, 0};
  for (int i = std::max(0, ia - 1); i <= std::min(kBins - 1, ia + 1); ++i) {
    for (int j = std::max(0, ib - 1); j <= std::min(kBins - 1, ib + 1); ++j) {
      const float* cell = &cells_[Index(region, bucket, i, j)];
      for (int k = 0; k < kCells; ++k) sums[k] += cell[k];
    }
  }
  if (sums[0] < kKnown) return false;
  for (int i = 0; i < count_; ++i) ratios[i] = sums[1 + i] / sums[0];
  return true;
}

// Whether the source at column q of a row counts for a hidden pixel with
// levels a, b: shown, no nearer than `nearest` and within mostStep of both.
bool Counts(const std::uint8_t* shown, const float* disparity, const std::uint8_t* first,
            const std::uint8_t* second, int q, int a, int b, float nearest, int mostStep) {
  return shown[q] && !(disparity[q] > nearest) &&
         std::max(std::abs(first[q] - a), std::abs(second[q] - b)) <= mostStep;
}

// Eight hidden pixels side by side, as lanes of one test of the sources they
// look at: a row's eight pixels from some column on, bit l for lane l.
class TEightLanes {
 public:
  static constexpr int kCount = 8;
  // The lanes' levels and the farthest disparity each takes a source at.
  TEightLanes(const std::uint8_t* a, const std::uint8_t* b, const float* nearest) {
#if CV_SIMD128
    a_ = cv::v_load_expand(a);
    b_ = cv::v_load_expand(b);
    open_ = cv::v_setall_u16(0xFFFF);
    nearestLow_ = cv::v_load(nearest);
    nearestHigh_ = cv::v_load(nearest + 4);
#else
    std::copy_n(a, kCount, a_);
    std::copy_n(b, kCount, b_);
    std::copy_n(nearest, kCount, nearest_);
#endif
  }

  // The open lanes whose sources, from `column` on, are shown, no nearer than
  // the lane allows, and within mostStep of its levels.
  unsigned Passing(const std::uint8_t* shown, const float* disparity, const std::uint8_t* first,
                   const std::uint8_t* second, int column, int mostStep) const {
#if CV_SIMD128
    const cv::v_uint16x8 steps = cv::v_max(cv::v_absdiff(cv::v_load_expand(first + column), a_),
                                           cv::v_absdiff(cv::v_load_expand(second + column), b_));
    const cv::v_int32x4 nearerLow =
        cv::v_reinterpret_as_s32(cv::v_load(disparity + column) > nearestLow_);
    const cv::v_int32x4 nearerHigh =
        cv::v_reinterpret_as_s32(cv::v_load(disparity + column + 4) > nearestHigh_);
    const cv::v_uint16x8 passing =
        open_ & (cv::v_load_expand(shown + column) != cv::v_setzero_u16()) &
        (steps <= cv::v_setall_u16(static_cast<std::uint16_t>(mostStep))) &
        ~cv::v_reinterpret_as_u16(cv::v_pack(nearerLow, nearerHigh));
    return static_cast<unsigned>(cv::v_signmask(cv::v_pack(passing, passing))) & 0xFFu;
#else
    unsigned passing = 0;
    for (int l = 0; l < kCount; ++l)
      if ((open_ >> l & 1u) &&
          Counts(shown, disparity, first, second, column + l, a_[l], b_[l], nearest_[l], mostStep))
        passing |= 1u << l;
    return passing;
#endif
  }

  void Close(int lane) {
#if CV_SIMD128
    std::uint16_t open[kCount];
    cv::v_store(open, open_);
    open[lane] = 0;
    open_ = cv::v_load(open);
#else
    open_ &= ~(1u << lane);
#endif
  }

 private:
#if CV_SIMD128
  cv::v_uint16x8 a_, b_, open_;
  cv::v_float32x4 nearestLow_, nearestHigh_;
#else
  int a_[kCount], b_[kCount];
  float nearest_[kCount];
  unsigned open_ = 0xFFu;
#endif
};

// A hidden pixel takes the lost channels' ratios of the shown pixels around
// it that lie on a surface no nearer than its own (its disparity is the
// farther side's, CarryDisparity), each weighted by how alike each of its
// kept channels is: so foreground colour never spreads into the background
// beside it, and a strong edge in the kept channels stops the colour. Two
// colours can share a mean of the kept channels (green and blue) and still
// differ in one, so the larger step of the two decides. Rings are taken
// until enough alike pixels are found; none at all: the background side's value,
// or for a view that keeps one channel, the region's (TLevelTable).
// A pixel the other view does show, but whose carried disparity was not
// trusted, may be a thin object the matcher missed: it takes alike pixels
// at any depth.
void FillHidden(const std::vector<cv::Mat>& kept, const cv::Mat& disparity, const cv::Mat& visible,
                const cv::Mat& shownByDepth, std::vector<cv::Mat>& differences) {
  // Disparity a source may exceed the pixel's by: a slanted background
  // repeats its motifs a little nearer, while the object in front of a
  // hidden band stands far nearer. In working pixels; 3 was too strict once
  // the copies grew to 1.25 megapixels (Aloe's left view 2.36 % far off, 2.30
  // from 6 up to 20).
  constexpr float kNearer = 6.0f;
  // Levels: two kept channels tell colours apart by either, so they can be
  // strict (a step of 12 all but stops it); one alone must allow for shading.
  const float sigma = kept.size() == 1 ? 8.0f : 5.0f;
  // Many alike neighbours, reaching further: on a patterned surface the first
  // few found are often another motif's, and the closest colours among many
  // should decide.
  constexpr float kEnough = 64.0f;
  // The neighbourhood's shape too (each of 8 pixels two away, against the
  // centre), so that an edge's blend of two colours is not taken for a third
  // colour with the same levels. One kept channel: its own shape alone, since
  // its level against the brightest nearby repeats it, with the dilation's
  // edges added, and weighed more loosely (as strictly as two channels' shape,
  // it cost a small rendered pair's fill 0.7 dB).
  // A view that keeps one channel also weighs its levels 16 pixels away on
  // the diagonals, averaged with the near shape: where in a motif or an
  // object a pixel lies tells apart colours that share its level and near
  // shape (the rendered pairs' left views gained 0.2 to 0.4 dB; all eight
  // directions did no better at twice the reads).
  constexpr int kShape = 2, kContext = 16;
  const bool shapeOfBoth = kept.size() == 2;
  const bool context = !shapeOfBoth;
  const float shapeSigma = shapeOfBoth ? 10.0f : 20.0f;
  std::array<float, 256> likeness{}, shapeLikeness{};
  for (int i = 0; i < 256; ++i) {
    likeness[i] = std::exp(-(i * i) / (2.0f * sigma * sigma));
    shapeLikeness[i] = std::exp(-(i * i) / (2.0f * shapeSigma * shapeSigma));
  }
  const int count = static_cast<int>(differences.size());
  std::vector<cv::Mat> filled;
  for (const cv::Mat& difference : differences)
    filled.push_back(FromBackgroundSide(difference, visible, disparity));
  const std::vector<TRing>& rings = Rings();
  const int width = disparity.cols, height = disparity.rows;
  const cv::Mat& first = kept[0];
  const cv::Mat second = kept.size() == 2 ? kept[1] : AgainstBrightest(kept[0]);
  const auto within = [&](int x, int y, int margin) {
    return x >= margin && x < width - margin && y >= margin && y < height - margin;
  };
  const auto firstAt = [&](int x, int y) -> int { return first.ptr<std::uint8_t>(y)[x]; };
  // Below this total the alike pixels found are few and far, and the
  // region's levels take over in proportion.
  constexpr float kFew = 0.05f;
  std::optional<TLevelTable> levels;
  if (kept.size() == 1) levels.emplace(first, second, disparity, visible, differences);
  // Hidden pixels side by side in a row are filled together, up to kLanes
  // at a time: they look at the same offsets, so their sources share cache
  // lines, and one vector test (TEightLanes) rules out most sources for all
  // of them. Each pixel's sums still run in its own order, as if alone.
  constexpr int kLanes = TEightLanes::kCount;
  // The largest level step each ring counts at all: a source too unlike
  // weighs nothing and spares the shape.
  std::vector<int> mostSteps;
  for (const TRing& ring : rings) {
    int step = 0;
    while (step < 255 &&
           !(ring.Weight * likeness[static_cast<std::size_t>(step + 1)] < 1e-4f * ring.Weight))
      ++step;
    mostSteps.push_back(step);
  }
  static constexpr int kAround[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                        {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
  static constexpr int kCorners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  cv::parallel_for_(cv::Range(0, height), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      const auto* shown = visible.ptr<std::uint8_t>(y);
      const auto* byDepth = shownByDepth.ptr<std::uint8_t>(y);
      const auto* own = disparity.ptr<float>(y);
      const auto* a = first.ptr<std::uint8_t>(y);
      const auto* b = second.ptr<std::uint8_t>(y);
      for (int start = 0; start < width;) {
        if (shown[start]) {
          ++start;
          continue;
        }
        int lanes = 1;
        while (lanes < kLanes && start + lanes < width && !shown[start + lanes]) ++lanes;
        float nearest[kLanes], total[kLanes] = {}, sums[2][kLanes] = {};
        bool shape[kLanes], wide[kLanes], open[kLanes];
        // The centre's shape: its kept levels two away, each less its own,
        // and its first level kContext away.
        int aroundA[kLanes][8], aroundB[kLanes][8], contextA[kLanes][4];
        for (int l = 0; l < lanes; ++l) {
          const int x = start + l;
          nearest[l] = byDepth[x] ? std::numeric_limits<float>::max() : own[x] + kNearer;
          shape[l] = within(x, y, kShape);
          wide[l] = context && within(x, y, kContext);
          open[l] = true;
          if (!shape[l]) continue;
          for (int k = 0; k < 8; ++k) {
            const int px = x + kShape * kAround[k][0], py = y + kShape * kAround[k][1];
            aroundA[l][k] = first.ptr<std::uint8_t>(py)[px] - a[x];
            aroundB[l][k] = second.ptr<std::uint8_t>(py)[px] - b[x];
          }
          if (wide[l])
            for (int k = 0; k < 4; ++k)
              contextA[l][k] =
                  firstAt(x + kContext * kCorners[k][0], y + kContext * kCorners[k][1]) - a[x];
        }
        int stillOpen = lanes;
        std::optional<TEightLanes> eight;
        if (lanes == kLanes) eight.emplace(a + start, b + start, nearest);
        for (std::size_t ringIndex = 0; ringIndex < rings.size(); ++ringIndex) {
          const TRing& ring = rings[ringIndex];
          const int mostStep = mostSteps[ringIndex];
          for (const cv::Point& offset : ring.Offsets) {
            const int qy = y + offset.y;
            if (qy < 0 || qy >= height) continue;
            const auto* qShown = visible.ptr<std::uint8_t>(qy);
            const auto* qDisparity = disparity.ptr<float>(qy);
            const auto* qFirst = first.ptr<std::uint8_t>(qy);
            const auto* qSecond = second.ptr<std::uint8_t>(qy);
            const int qx0 = start + offset.x;
            // Bit l: lane l is open and its source shown, no nearer than it
            // allows and alike enough to count.
            unsigned passing = 0;
            if (eight && qx0 >= 0 && qx0 + kLanes <= width) {
              passing = eight->Passing(qShown, qDisparity, qFirst, qSecond, qx0, mostStep);
            } else {
              for (int l = 0; l < lanes; ++l) {
                const int qx = qx0 + l;
                if (open[l] && qx >= 0 && qx < width &&
                    Counts(qShown, qDisparity, qFirst, qSecond, qx, a[start + l], b[start + l],
                           nearest[l], mostStep))
                  passing |= 1u << l;
              }
            }
            if (passing == 0) continue;
            const bool shapeRow = qy >= kShape && qy < height - kShape;
            const std::uint8_t* aroundRows[2][3] = {};
            if (shapeRow)
              for (int r = 0; r < 3; ++r) {
                aroundRows[0][r] = first.ptr<std::uint8_t>(qy + kShape * (r - 1));
                aroundRows[1][r] = second.ptr<std::uint8_t>(qy + kShape * (r - 1));
              }
            // The rows the sources' far look and ratios are read from.
            const bool contextRow = qy >= kContext && qy < height - kContext;
            const std::uint8_t* contextRows[2] = {
                contextRow ? first.ptr<std::uint8_t>(qy - kContext) : nullptr,
                contextRow ? first.ptr<std::uint8_t>(qy + kContext) : nullptr};
            const float* qDifferences[2] = {};
            for (int i = 0; i < count; ++i)
              qDifferences[i] = differences[static_cast<std::size_t>(i)].ptr<float>(qy);
            for (; passing != 0; passing &= passing - 1) {
              const int l = std::countr_zero(passing);
              const int qx = qx0 + l;
              const int x = start + l;
              const int da = qFirst[qx] - a[x];
              const int db = qSecond[qx] - b[x];
              const int step = std::max(std::abs(da), std::abs(db));
              float w = ring.Weight * likeness[static_cast<std::size_t>(step)];
              if (shape[l] && shapeRow && qx >= kShape && qx < width - kShape) {
                int sum = 0;
                for (int k = 0; k < 8; ++k) {
                  const int sx = qx + kShape * kAround[k][0], row = kAround[k][1] + 1;
                  int shapeStep = std::abs(aroundRows[0][row][sx] - qFirst[qx] - aroundA[l][k]);
                  if (shapeOfBoth)
                    shapeStep = std::max(
                        shapeStep, std::abs(aroundRows[1][row][sx] - qSecond[qx] - aroundB[l][k]));
                  sum += shapeStep;
                }
                if (wide[l] && contextRow && qx >= kContext && qx < width - kContext) {
                  int far = 0;
                  for (int k = 0; k < 4; ++k)
                    far +=
                        std::abs(contextRows[kCorners[k][1] > 0][qx + kContext * kCorners[k][0]] -
                                 qFirst[qx] - contextA[l][k]);
                  sum = (sum + 2 * far) / 2;  // four corners weigh as the near eight
                }
                w *= shapeLikeness[static_cast<std::size_t>(std::min(255, sum / 8))];
              }
              total[l] += w;
              for (int i = 0; i < count; ++i) sums[i][l] += w * qDifferences[i][qx];
            }
          }
          for (int l = 0; l < lanes; ++l)
            if (open[l] && total[l] >= kEnough * ring.Weight) {
              open[l] = false;
              --stillOpen;
              if (eight) eight->Close(l);
            }
          if (stillOpen == 0) break;
        }
        for (int l = 0; l < lanes; ++l) {
          const int x = start + l;
          float region[2];
          if (levels && total[l] < kFew && levels->Lookup(x, y, a[x], b[x], nearest[l], region)) {
            const float share = total[l] / kFew;
            for (int i = 0; i < count; ++i) {
              const float found = total[l] > 1e-6f ? sums[i][l] / total[l] : 0.0f;
              filled[static_cast<std::size_t>(i)].ptr<float>(y)[x] =
                  share * found + (1 - share) * region[i];
            }
            continue;
          }
          if (total[l] <= 1e-6f) continue;
          for (int i = 0; i < count; ++i)
            filled[static_cast<std::size_t>(i)].ptr<float>(y)[x] = sums[i][l] / total[l];
        }
        start += lanes;
      }
    }
  });
  differences = std::move(filled);
}

// A view that keeps one channel tells colours apart by that channel's level
// and near shape alone, and the rings fill a band beside several colours of
// one level (a cloth's motifs) from the nearest of them. The view's shown
// pixels that look alike at several scales, wherever they lie, tell more:
// the channel's level, its means over 5, 11 and 25 pixels, and its brightest
// and darkest within 4 and 13, with the place weighed in (the longer side
// spans 64 levels). Where the 32 shown pixels nearest in that space are near enough
// and agree, a pixel the other view cannot see by its depth takes their mean
// ratios (Aloe's left view: 2.28 to 1.88 % far off). Each 2 x 2 block is
// asked once, about its first hidden pixel, and the answer serves the block.
void RecolourFromAlike(const cv::Mat& kept, const cv::Mat& visible, const cv::Mat& shownByDepth,
                       std::vector<cv::Mat>& differences) {
  constexpr int kNeighbours = 32, kStep = 2;
  constexpr std::size_t kMostSamples = 200'000;  // shown pixels taken, evenly
  constexpr float kPlace = 64.0f;
  constexpr float kFar = 300.0f;   // mean squared distance of the neighbours, levels
  constexpr float kSpread = 0.2f;  // most standard deviation of their ratios
  // The search skips a branch that cannot come nearer than the 32nd found by
  // a factor of 1 + kLeeway in squared distance (about 1.41 in distance).
  constexpr float kLeeway = 1.0f;
  const int width = kept.cols, height = kept.rows;
  // One kept channel leaves two lost ones, as the sums below hold.
  const int count = static_cast<int>(differences.size());
  if (count < 1 || count > 2) return;
  std::vector<cv::Mat> features(1, kept);
  for (int size : {5, 11, 25}) {
    cv::Mat mean;
    cv::blur(kept, mean, cv::Size(size, size));
    features.push_back(mean);
  }
  for (int radius : {4, 13}) {
    const cv::Mat shape =
        cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1));
    cv::Mat brightest, darkest;
    cv::dilate(kept, brightest, shape);
    cv::erode(kept, darkest, shape);
    features.push_back(brightest);
    features.push_back(darkest);
  }
  const int dimensions = static_cast<int>(features.size()) + 2;
  const float place = kPlace / static_cast<float>(std::max(width, height));

  std::vector<cv::Point> samples, asked;
  const std::size_t shown = static_cast<std::size_t>(cv::countNonZero(visible));
  const std::size_t stride = std::max<std::size_t>(1, (shown + kMostSamples - 1) / kMostSamples);
  // Shown pixels are shown by their depth too.
  const auto hidden = [&](int x, int y) { return !shownByDepth.at<std::uint8_t>(y, x); };
  std::size_t seen = 0;
  for (int y = 0; y < height; ++y) {
    const auto* v = visible.ptr<std::uint8_t>(y);
    for (int x = 0; x < width; ++x)
      if (v[x] && seen++ % stride == 0) samples.emplace_back(x, y);
  }
  // Each 2 x 2 block is asked once, about its first hidden pixel.
  for (int by = 0; by < height; by += kStep)
    for (int bx = 0; bx < width; bx += kStep) {
      bool found = false;
      for (int y = by; y < std::min(height, by + kStep) && !found; ++y)
        for (int x = bx; x < std::min(width, bx + kStep) && !found; ++x)
          if (hidden(x, y)) {
            asked.emplace_back(x, y);
            found = true;
          }
    }
  if (samples.size() < static_cast<std::size_t>(kNeighbours) || asked.empty()) return;
  const auto describe = [&](const std::vector<cv::Point>& points, cv::Mat& rows) {
    rows.create(static_cast<int>(points.size()), dimensions, CV_32F);
    cv::parallel_for_(cv::Range(0, rows.rows), [&](const cv::Range& range) {
      for (int i = range.start; i < range.end; ++i) {
        const cv::Point p = points[static_cast<std::size_t>(i)];
        float* out = rows.ptr<float>(i);
        for (const cv::Mat& feature : features) *out++ = feature.at<std::uint8_t>(p);
        *out++ = place * static_cast<float>(p.x);
        *out = place * static_cast<float>(p.y);
      }
    });
  };
  cv::Mat known, questions;
  describe(samples, known);
  describe(asked, questions);
  // One tree split where the values spread most: the same answers on every
  // run, as a randomised forest would not give.
  cvflann::Matrix<float> data(known.ptr<float>(), static_cast<std::size_t>(known.rows),
                              static_cast<std::size_t>(dimensions));
  cvflann::KDTreeSingleIndex<cvflann::L2<float>> index(data, cvflann::KDTreeSingleIndexParams());
  index.buildIndex();
  // Asked a batch at a time, so that the answers' scratch stays small
  // however much of the picture is hidden.
  constexpr int kBatch = 256;
  cv::parallel_for_(cv::Range(0, questions.rows), [&](const cv::Range& range) {
    std::vector<int> nearest(std::size_t{kBatch} * kNeighbours);
    std::vector<float> distances(nearest.size());
    for (int first = range.start; first < range.end; first += kBatch) {
      const auto rows = static_cast<std::size_t>(std::min(kBatch, range.end - first));
      cvflann::Matrix<float> query(questions.ptr<float>(first), rows,
                                   static_cast<std::size_t>(dimensions));
      cvflann::Matrix<int> found(nearest.data(), rows, kNeighbours);
      cvflann::Matrix<float> apart(distances.data(), rows, kNeighbours);
      index.knnSearch(query, found, apart, kNeighbours, cvflann::SearchParams(0, kLeeway));
      // Each answer is written to its own 2 x 2 pixels, which no other touches.
      for (std::size_t r = 0; r < rows; ++r) {
        const float* d = distances.data() + r * kNeighbours;
        float far = 0;
        for (int k = 0; k < kNeighbours; ++k) far += d[k];
        if (far > kFar * kNeighbours) continue;
        float mean[2] = {}, square[2] = {};
        const int* n = nearest.data() + r * kNeighbours;
        for (int k = 0; k < kNeighbours; ++k) {
          const cv::Point q = samples[static_cast<std::size_t>(n[k])];
          for (int c = 0; c < count; ++c) {
            const float value = differences[static_cast<std::size_t>(c)].at<float>(q);
            mean[c] += value;
            square[c] += value * value;
          }
        }
        bool agree = true;
        for (int c = 0; c < count; ++c) {
          mean[c] /= kNeighbours;
          agree = agree && square[c] / kNeighbours - mean[c] * mean[c] <= kSpread * kSpread;
        }
        if (!agree) continue;
        const cv::Point p = asked[static_cast<std::size_t>(first) + r];
        const int bx = p.x - p.x % kStep, by = p.y - p.y % kStep;
        for (int y = by; y < std::min(height, by + kStep); ++y)
          for (int x = bx; x < std::min(width, bx + kStep); ++x) {
            if (!hidden(x, y)) continue;
            for (int c = 0; c < count; ++c)
              differences[static_cast<std::size_t>(c)].at<float>(y, x) = mean[c];
          }
      }
    }
  });
}

TViewTransfer FillView(const std::vector<cv::Mat>& channels, const cv::Mat& guide,
                       const cv::Mat& disparity, const cv::Mat& shownByDepth,
                       const cv::Mat& trusted, const TViewLayout& layout) {
  const cv::Mat visible = shownByDepth & trusted;
  TViewTransfer view{guide, disparity, visible, {}};
  cv::Mat reference;
  channels[layout.Reference].convertTo(reference, CV_32F);
  const bool anyShown = cv::countNonZero(visible) > 0;
  for (int i = 0; i < layout.LostCount; ++i) {
    const cv::Mat& lost = channels[layout.Lost[i]];
    cv::Mat difference;
    if (anyShown)
      difference = WarpFromOtherView(lost, disparity, layout.Sign);
    else
      lost.convertTo(difference, CV_32F);  // nothing matched: the anaglyph as it is
    view.Difference.push_back(LogRatio(difference, reference));
  }
  std::vector<cv::Mat> kept;
  for (int i = 0; i < layout.KeptCount; ++i) kept.push_back(channels[layout.Kept[i]]);
  if (anyShown) FillHidden(kept, disparity, visible, shownByDepth, view.Difference);
  if (anyShown && kept.size() == 1)
    RecolourFromAlike(kept[0], visible, shownByDepth, view.Difference);
  return view;
}

// Rounded half up and clamped; NaN comes out 0.
std::uint8_t ToByte(float value) {
  if (!(value >= 0.5f)) return 0;
  return value >= 255.0f ? 255 : static_cast<std::uint8_t>(value + 0.5f);
}

// Range weights by guide difference; sigma 12 grey levels.
const std::array<float, 256>& Similarity() {
  static const std::array<float, 256> similarity = [] {
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = std::exp(-(i * i) / (2.0f * 12.0f * 12.0f));
    return table;
  }();
  return similarity;
}

// A big picture is matched on a copy several times smaller, so a matched
// pixel's source is known only to about a working pixel. Where the view has
// detail of its own, the source is sought again at full size within half a
// working pixel either side: the offset whose 9 x 3 window of the other view's
// match channel correlates best with the pixel's own window (zero mean and
// normalised, since the two channels differ in gain), to a fraction by a
// parabola through the best and its neighbours.
constexpr float kRefineFrom = 1.5f;  // full pixels a working pixel spans
constexpr int kRefineMostReach = 8;

class TSourceRefiner {
 public:
  TSourceRefiner(const TImageView& anaglyph, int y, const TViewLayout& layout, float toFull);
  float Refine(int x, float source) const;

 private:
  static constexpr int kHalf = 4;                // the window's half width
  static constexpr float kFlat = 4.0f;           // least variance a pixel, own window
  static constexpr float kLeastLikeness = 0.5f;  // correlation a refined source needs
  static constexpr double kOtherFlat = 1.0;      // least variance of the other view's window

  // The sum of [x - kHalf, x + kHalf] from running sums.
  static double Window(const std::vector<double>& running, int x) {
    return running[static_cast<std::size_t>(x + kHalf + 1)] -
           running[static_cast<std::size_t>(x - kHalf)];
  }

  int width_, rows_, reach_;
  std::vector<float> own_, other_;  // the rows about y, one plane of each channel
  // Running sums along the row of the rows' values and their squares.
  std::vector<double> ownSum_, ownSquares_, otherSum_, otherSquares_;
};

TSourceRefiner::TSourceRefiner(const TImageView& anaglyph, int y, const TViewLayout& layout,
                               float toFull)
    : width_(anaglyph.Width),
      reach_(std::min(kRefineMostReach, static_cast<int>(std::ceil(0.5f * toFull)))) {
  const int top = std::max(0, y - 1), bottom = std::min(anaglyph.Height - 1, y + 1);
  rows_ = bottom - top + 1;
  const std::size_t width = static_cast<std::size_t>(width_);
  own_.resize(width * static_cast<std::size_t>(rows_));
  other_.resize(own_.size());
  for (auto* running : {&ownSum_, &ownSquares_, &otherSum_, &otherSquares_})
    running->assign(width + 1, 0.0);
  for (int r = 0; r < rows_; ++r) {
    const std::uint8_t* in =
        anaglyph.Bgr + std::size_t{3} * width * static_cast<std::size_t>(top + r);
    for (std::size_t x = 0; x < width; ++x) {
      own_[width * static_cast<std::size_t>(r) + x] =
          in[3 * x + static_cast<std::size_t>(layout.Reference)];
      other_[width * static_cast<std::size_t>(r) + x] =
          in[3 * x + static_cast<std::size_t>(layout.OtherReference)];
    }
  }
  for (std::size_t x = 0; x < width; ++x) {
    double a = 0, aa = 0, b = 0, bb = 0;
    for (int r = 0; r < rows_; ++r) {
      const double ownValue = own_[width * static_cast<std::size_t>(r) + x];
      const double otherValue = other_[width * static_cast<std::size_t>(r) + x];
      a += ownValue;
      aa += ownValue * ownValue;
      b += otherValue;
      bb += otherValue * otherValue;
    }
    ownSum_[x + 1] = ownSum_[x] + a;
    ownSquares_[x + 1] = ownSquares_[x] + aa;
    otherSum_[x + 1] = otherSum_[x] + b;
    otherSquares_[x + 1] = otherSquares_[x] + bb;
  }
}

float TSourceRefiner::Refine(int x, float source) const {
  if (x < kHalf || x + kHalf >= width_) return source;
  const double n = rows_ * (2 * kHalf + 1);
  const double sumA = Window(ownSum_, x);
  const double varianceA = Window(ownSquares_, x) - sumA * sumA / n;
  if (varianceA <= kFlat * n) return source;  // nothing of its own to be found by

  const std::size_t width = static_cast<std::size_t>(width_);
  const int base = static_cast<int>(std::lround(source));
  std::array<float, 2 * kRefineMostReach + 1> likeness;
  int best = -1;
  for (int i = 0; i <= 2 * reach_; ++i) {
    const int at = base + i - reach_;
    float& score = likeness[static_cast<std::size_t>(i)];
    score = -1.0f;
    if (at < kHalf || at + kHalf >= width_) continue;
    float products = 0;
    for (int r = 0; r < rows_; ++r) {
      const float* a = own_.data() + width * static_cast<std::size_t>(r) + (x - kHalf);
      const float* b = other_.data() + width * static_cast<std::size_t>(r) + (at - kHalf);
      for (int k = 0; k <= 2 * kHalf; ++k) products += a[k] * b[k];
    }
    const double sumB = Window(otherSum_, at);
    const double varianceB = Window(otherSquares_, at) - sumB * sumB / n;
    if (varianceB > kOtherFlat)
      score = static_cast<float>((products - sumA * sumB / n) / std::sqrt(varianceA * varianceB));
    if (best < 0 || score > likeness[static_cast<std::size_t>(best)]) best = i;
  }
  // At the search's end the true source may lie beyond it: keep the match.
  if (best <= 0 || best >= 2 * reach_ || likeness[static_cast<std::size_t>(best)] < kLeastLikeness)
    return source;
  const float before = likeness[static_cast<std::size_t>(best - 1)];
  const float peak = likeness[static_cast<std::size_t>(best)];
  const float after = likeness[static_cast<std::size_t>(best + 1)];
  const float curvature = before - 2 * peak + after;
  const float fraction =
      curvature < 0 ? std::clamp(0.5f * (before - after) / curvature, -0.5f, 0.5f) : 0.0f;
  return static_cast<float>(base + best - reach_) + fraction;  // within [kHalf, width - kHalf)
}

// What a view's channels are mended by, weighing the crosstalk's row
// (TCrosstalk): its kept channels in place, its lost ones at their source.
struct TCrosstalkGains {
  float Kept = 0, Lost = 0;
};

// One channel of a row of pixels, mended in place by `gain` times the
// crosstalk's row: out = in + gain * crosstalk.
void MendChannel(const std::uint8_t* in, int width, int channel, float gain, const float* crosstalk,
                 std::uint8_t* out) {
  for (int x = 0; x < width; ++x)
    out[3 * x + channel] = ToByte(in[3 * x + channel] + gain * crosstalk[x]);
}

// Composes row y of one view at full size into `row`: the anaglyph's row,
// its kept channels mended by `crosstalk` when given, then the lost channels
// over it. Each pixel looks at its four working-copy neighbours, weighted by
// distance and by how close their guide is to its own (joint bilateral
// upsampling); the strongest neighbour decides whether the pixel is matched,
// so disparities never blend across a depth edge. `depth`, when given, gets
// each pixel's disparity in sixteenths: the one its lost channels were
// sampled at, else the strongest neighbour's.
void ComposeRow(const TImageView& anaglyph, const TViewTransfer& view, const TViewLayout& layout,
                int y, const float* crosstalk, const TCrosstalkGains& crosstalkGains,
                bool searchAtFullSize, std::uint8_t* row, std::uint16_t* depth) {
  const int width = anaglyph.Width, height = anaglyph.Height;
  const int workWidth = view.Guide.cols, workHeight = view.Guide.rows;
  const float scaleX = static_cast<float>(workWidth) / width;
  const float scaleY = static_cast<float>(workHeight) / height;
  const float toFull = static_cast<float>(width) / workWidth;
  const std::array<float, 256>& similarity = Similarity();
  const int kept0 = layout.Kept[0], kept1 = layout.Kept[1];
  const bool oneKept = layout.KeptCount == 1;

  const std::size_t stride = std::size_t{3} * static_cast<std::size_t>(width);
  const std::uint8_t* in = anaglyph.Bgr + stride * static_cast<std::size_t>(y);
  std::memcpy(row, in, stride);
  if (crosstalk)
    for (int i = 0; i < layout.KeptCount; ++i)
      MendChannel(in, width, layout.Kept[i], crosstalkGains.Kept, crosstalk, row);
  std::optional<TSourceRefiner> refiner;
  if (searchAtFullSize && toFull >= kRefineFrom) refiner.emplace(anaglyph, y, layout, toFull);
  const float v = std::clamp((y + 0.5f) * scaleY - 0.5f, 0.0f, workHeight - 1.0f);
  const int y0 = static_cast<int>(v), y1 = std::min(y0 + 1, workHeight - 1);
  const float fy = v - y0;
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* pixel = in + 3 * x;
    const int guide = oneKept ? pixel[kept0] : (pixel[kept0] + pixel[kept1] + 1) / 2;
    const float u = std::clamp((x + 0.5f) * scaleX - 0.5f, 0.0f, workWidth - 1.0f);
    const int x0 = static_cast<int>(u), x1 = std::min(x0 + 1, workWidth - 1);
    const float fx = u - x0;
    const int xs[4] = {x0, x1, x0, x1};
    const int ys[4] = {y0, y0, y1, y1};
    const float spatial[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    float weight[4];
    float total = 0;
    int best = 0;
    for (int k = 0; k < 4; ++k) {
      const int g = view.Guide.ptr<std::uint8_t>(ys[k])[xs[k]];
      weight[k] = spatial[k] * similarity[static_cast<std::size_t>(std::abs(g - guide))] + 1e-6f;
      total += weight[k];
      if (weight[k] > weight[best]) best = k;
    }
    const float strongest = view.Disparity.ptr<float>(ys[best])[xs[best]] * toFull;
    bool matched = view.Visible.ptr<std::uint8_t>(ys[best])[xs[best]] != 0;
    float source = 0;
    if (matched) {
      source = x + layout.Sign * strongest;
      matched = source >= 0.0f && source <= width - 1.0f;
      if (matched && refiner) source = refiner->Refine(x, source);
    }
    if (depth) {
      const float disparity = matched ? layout.Sign * (source - x) : strongest;
      depth[x] =
          static_cast<std::uint16_t>(std::clamp(std::round(16.0f * disparity), 0.0f, 65535.0f));
    }
    for (int i = 0; i < layout.LostCount; ++i) {
      const int channel = layout.Lost[i];
      float value;
      if (matched) {
        const int s0 = static_cast<int>(source), s1 = std::min(s0 + 1, width - 1);
        const float f = source - s0;
        const int a = in[3 * s0 + channel], b = in[3 * s1 + channel];
        // Between two very different pixels lies an edge, often a depth
        // edge: take the nearer pixel rather than a blend of both sides.
        constexpr int kEdge = 24;
        if (std::abs(a - b) > kEdge)
          value = f < 0.5f ? a : b;
        else
          value = (1 - f) * a + f * b;
        if (crosstalk) value += crosstalkGains.Lost * crosstalk[f < 0.5f ? s0 : s1];
      } else {
        float difference = 0;
        for (int k = 0; k < 4; ++k)
          difference += weight[k] * view.Difference[i].ptr<float>(ys[k])[xs[k]];
        value = (pixel[layout.Reference] + kDark) * std::exp(difference / total) - kDark;
      }
      row[3 * x + channel] = ToByte(value);
    }
  }
}

// Luma weights, as JPEG's colour transform has them (blue, green, red).
constexpr float kLuma[3] = {0.114f, 0.587f, 0.299f};

float LumaWeight(const TViewLayout& layout) {
  float weight = 0;
  for (int i = 0; i < layout.KeptCount; ++i) weight += kLuma[layout.Kept[i]];
  return weight;
}

// Fine detail of a channel along a row: itself less its 1-2-1 average.
float Detail(const std::uint8_t* row, int x, int width, int channel) {
  const int l = std::max(0, x - 1), r = std::min(width - 1, x + 1);
  return row[3 * x + channel] -
         0.25f * (row[3 * l + channel] + 2 * row[3 * x + channel] + row[3 * r + channel]);
}

// A JPEG with chroma at half resolution (4:2:0, 4:2:2) gives every channel
// the same fine detail, that of its luma, so the two views' channels carry
// each other's detail. Their independent share of the fine detail tells: an
// anaglyph as it was made keeps nearly all of it, such a JPEG a third or less.
bool SharesFineDetail(const TImageView& anaglyph, const TViewLayout& left,
                      const TViewLayout& right) {
  constexpr int kRowStep = 4;
  constexpr double kShared = 0.5;
  const int width = anaglyph.Width;
  const std::size_t stride = std::size_t{3} * static_cast<std::size_t>(width);
  double apart = 0, total = 0;
  for (int y = 0; y < anaglyph.Height; y += kRowStep) {
    const std::uint8_t* row = anaglyph.Bgr + stride * static_cast<std::size_t>(y);
    for (int x = 0; x < width; ++x) {
      const float l = Detail(row, x, width, left.Reference);
      const float r = Detail(row, x, width, right.Reference);
      apart += (l - r) * (l - r);
      total += l * l + r * r;
    }
  }
  return total > 0 && apart < kShared * total;
}

// The fine detail the decoder's shared luma gave both views wrongly, row by
// row: with l and r the views' own fine detail, luma's detail is
// h = wL l + wR r and each channel was given h. Where the left view is
// matched, its detail is the right view's at the match (a surface's channels
// share its edges), l(x) = r(x - d); so r = (h - wL l) / wR is solved by a
// few rounds, each shrinking the error by wL / wR. Where the left view weighs
// more in luma (cyan/red, green/magenta, amber/blue) that would grow it, so
// l = (h - wR r) / wL is solved instead, shrinking it by wR / wL. The row holds l - r:
// a left-view channel lacks wR (l - r), a right-view one has wL (l - r) too much.
class TCrosstalk {
 public:
  TCrosstalk(const TImageView& anaglyph, const TViewTransfer& left, float leftWeight)
      : anaglyph_(anaglyph), left_(left), leftWeight_(leftWeight) {}
  // Rows y .. y + count - 1, one after another.
  const float* Rows(int y, int count);

 private:
  const TImageView& anaglyph_;
  const TViewTransfer& left_;
  float leftWeight_;
  cv::Mat rows_;
};

const float* TCrosstalk::Rows(int y, int count) {
  // Luma's own blur needs rows beyond the band's; 1.0 is about what the
  // decoder's half-resolution chroma keeps.
  constexpr int kReach = 3;
  constexpr double kChromaBlur = 1.0;
  constexpr int kRounds = 3;
  const int width = anaglyph_.Width;
  const int top = std::max(0, y - kReach), bottom = std::min(anaglyph_.Height, y + count + kReach);
  const cv::Mat pixels(bottom - top, width, CV_8UC3,
                       const_cast<std::uint8_t*>(anaglyph_.Bgr) +
                           std::size_t{3} * static_cast<std::size_t>(width) * top);
  cv::Mat values, luma, blurred;
  pixels.convertTo(values, CV_32F);
  cv::transform(values, luma, cv::Matx13f(kLuma[0], kLuma[1], kLuma[2]));
  cv::GaussianBlur(luma, blurred, cv::Size(2 * kReach + 1, 2 * kReach + 1), kChromaBlur);
  rows_.create(count, width, CV_32F);
  const float rightWeight = 1.0f - leftWeight_;
  const cv::Mat& d = left_.Disparity;
  const float toFull = static_cast<float>(width) / d.cols;
  std::vector<float> own(static_cast<std::size_t>(width)), other(own.size());
  std::vector<int> match(own.size());
  for (int r = 0; r < count; ++r) {
    const auto* l = luma.ptr<float>(y + r - top);
    const auto* b = blurred.ptr<float>(y + r - top);
    const int wy =
        std::min(d.rows - 1, static_cast<int>((y + r + 0.5) * d.rows / anaglyph_.Height));
    for (int x = 0; x < width; ++x) {
      const int wx = std::min(d.cols - 1, static_cast<int>((x + 0.5) * d.cols / width));
      const long at = std::lround(x - d.ptr<float>(wy)[wx] * toFull);
      match[x] = left_.Visible.ptr<std::uint8_t>(wy)[wx] && at >= 0 && at < width
                     ? static_cast<int>(at)
                     : -1;
      own[x] = other[x] = l[x] - b[x];  // unmatched: luma's detail for both, no change
    }
    for (int round = 0; round < kRounds; ++round) {
      if (leftWeight_ <= rightWeight) {
        for (int x = 0; x < width; ++x)
          if (match[x] >= 0) own[x] = other[match[x]];
        for (int x = 0; x < width; ++x)
          other[x] = (l[x] - b[x] - leftWeight_ * own[x]) / rightWeight;
      } else {
        for (int x = 0; x < width; ++x)
          if (match[x] >= 0) other[match[x]] = own[x];
        for (int x = 0; x < width; ++x)
          own[x] = (l[x] - b[x] - rightWeight * other[x]) / leftWeight_;
      }
    }
    auto* out = rows_.ptr<float>(r);
    for (int x = 0; x < width; ++x) out[x] = own[x] - other[x];
  }
  return rows_.ptr<float>(0);
}

// What the crosstalk's row (l - r) is weighed by to mend a channel: a
// left-view channel lacks wR (l - r), a right-view one has wL (l - r) too much.
float CrosstalkGain(bool leftViewChannel, float leftWeight) {
  return leftViewChannel ? 1.0f - leftWeight : -leftWeight;
}

// A view's gains. Its kept channels take less than the whole mend, the less
// the more the view weighs in luma: such a channel holds mostly its own
// detail already, and the row's error would outweigh what it mends. Shrunk
// by the gain's root, every scheme's kept channels come nearer the truth
// through a quality-95 JPEG; the whole mend made a lone green worse.
TCrosstalkGains ViewCrosstalkGains(bool leftView, float leftWeight) {
  const float kept = CrosstalkGain(leftView, leftWeight);
  return {kept * std::sqrt(std::abs(kept)), CrosstalkGain(!leftView, leftWeight)};
}

// Both views' dense disparities from a match, which of each view's pixels
// the other view shows by those depths, and which the match trusts.
struct TDenseViews {
  cv::Mat Guide[2], Disparity[2], ShownByDepth[2], Trusted[2];
};

TDenseViews DenseViews(const std::vector<cv::Mat>& channels, const TStereoMatch& match,
                       const TViewLayout (&layouts)[2]) {
  TDenseViews dense;
  const TViewDisparity* matches[2] = {&match.Left, &match.Right};
  for (int v = 0; v < 2; ++v) {
    dense.Guide[v] = Guide(channels, layouts[v]);
    dense.Disparity[v] =
        AlignToEdges(dense.Guide[v], *matches[v], layouts[v].Sign, dense.Trusted[v]);
  }
  for (int v = 0; v < 2; ++v)
    dense.ShownByDepth[v] =
        VisibleInOtherView(dense.Disparity[v], dense.Disparity[1 - v], layouts[v].Sign);
  return dense;
}

// The brought-over channels carry the other view's fine detail, which the
// two cameras see a little apart, and a compressed anaglyph's noise; a
// view's own reference channel has its detail in place. So each lost channel
// is made a local linear function of the reference over 3 x 3 windows (a
// guided filter): colour lines hold, and edges follow the view's own.
constexpr int kGuideHalo = 2;  // rows each side a guided row depends on
constexpr float kGuideEpsilon = 4.0f;

// The sum of three neighbours along a row, the row's ends taking two.
void SumOfThree(const float* in, int width, float* out) {
  if (width == 1) {
    out[0] = in[0];
    return;
  }
  out[0] = in[0] + in[1];
  for (int x = 1; x + 1 < width; ++x) out[x] = in[x - 1] + in[x] + in[x + 1];
  out[width - 1] = in[width - 2] + in[width - 1];
}

// How many pixels a 3 x 3 window about x holds along a row.
float ColumnsAbout(int x, int width) {
  return static_cast<float>(std::min(width - 1, x + 1) - std::max(0, x - 1) + 1);
}

// The sum of `rows` rows of planes `stride` apart, pixel by pixel.
void SumOfRows(const float* first, int rows, std::size_t stride, int width, float* out) {
  std::copy_n(first, width, out);
  for (int r = 1; r < rows; ++r) {
    const float* row = first + stride * static_cast<std::size_t>(r);
    for (int x = 0; x < width; ++x) out[x] += row[x];
  }
}

// composed: the view's rows [top, bottom) as composed, the picture's rows
// beside [y, y + count) as far as kGuideHalo reaches. Writes rows
// [y, y + count) into `out`: kept channels as composed, lost ones guided.
// Each window's sums run in one order whatever rows the call holds, so that
// a row comes out the same in any band.
class TGuidedRows {
 public:
  void Write(const std::uint8_t* composed, int top, int bottom, int width, int y, int count,
             const TViewLayout& layout, std::uint8_t* out);

 private:
  // Per row, planes of sums along the row: the guide's, its square's, then
  // each lost channel's and its product's with the guide.
  std::vector<float> rowSums_;
  // Per row, planes of the window's a and b summed along the row, for each lost channel.
  std::vector<float> coefficients_;
  std::vector<float> columns_;  // pixels each window holds along a row
};

void TGuidedRows::Write(const std::uint8_t* composed, int top, int bottom, int width, int y,
                        int count, const TViewLayout& layout, std::uint8_t* out) {
  const std::size_t stride = std::size_t{3} * static_cast<std::size_t>(width);
  const std::size_t pixels = static_cast<std::size_t>(width);
  const int lostCount = layout.LostCount, guide = layout.Reference;
  const int sums = 2 + 2 * lostCount, planes = 2 * lostCount;
  std::memcpy(out, composed + stride * static_cast<std::size_t>(y - top),
              stride * static_cast<std::size_t>(count));
  // The coefficients' rows: one beyond the output's each side, within the picture.
  const int from = std::max(top, y - 1), to = std::min(bottom, y + count + 1);
  rowSums_.resize(static_cast<std::size_t>(sums) * pixels * static_cast<std::size_t>(bottom - top));
  coefficients_.resize(static_cast<std::size_t>(planes) * pixels *
                       static_cast<std::size_t>(to - from));
  columns_.resize(pixels);
  for (int x = 0; x < width; ++x) columns_[static_cast<std::size_t>(x)] = ColumnsAbout(x, width);
  const std::size_t sumRow = static_cast<std::size_t>(sums) * pixels;
  const std::size_t coefficientRow = static_cast<std::size_t>(planes) * pixels;
  // A stripe a thread, each taking its scratch rows once.
  const double stripes = std::max(1, cv::getNumThreads());

  cv::parallel_for_(
      cv::Range(top, bottom),
      [&](const cv::Range& rows) {
        std::vector<float> values(static_cast<std::size_t>(sums) * pixels);
        for (int r = rows.start; r < rows.end; ++r) {
          const std::uint8_t* line = composed + stride * static_cast<std::size_t>(r - top);
          for (int x = 0; x < width; ++x) {
            const float g = line[3 * x + guide];
            values[static_cast<std::size_t>(x)] = g;
            values[pixels + static_cast<std::size_t>(x)] = g * g;
            for (int i = 0; i < lostCount; ++i) {
              const float p = line[3 * x + layout.Lost[static_cast<std::size_t>(i)]];
              values[static_cast<std::size_t>(2 + 2 * i) * pixels + static_cast<std::size_t>(x)] =
                  p;
              values[static_cast<std::size_t>(3 + 2 * i) * pixels + static_cast<std::size_t>(x)] =
                  g * p;
            }
          }
          float* row = rowSums_.data() + sumRow * static_cast<std::size_t>(r - top);
          for (int k = 0; k < sums; ++k)
            SumOfThree(values.data() + static_cast<std::size_t>(k) * pixels, width,
                       row + static_cast<std::size_t>(k) * pixels);
        }
      },
      stripes);

  cv::parallel_for_(
      cv::Range(from, to),
      [&](const cv::Range& rows) {
        std::vector<float> window(static_cast<std::size_t>(sums) * pixels), a(pixels), b(pixels);
        for (int r = rows.start; r < rows.end; ++r) {
          const int r0 = std::max(top, r - 1), r1 = std::min(bottom - 1, r + 1);
          const float rowsAbout = static_cast<float>(r1 - r0 + 1);
          const float* first = rowSums_.data() + sumRow * static_cast<std::size_t>(r0 - top);
          for (int k = 0; k < sums; ++k)
            SumOfRows(first + static_cast<std::size_t>(k) * pixels, r1 - r0 + 1, sumRow, width,
                      window.data() + static_cast<std::size_t>(k) * pixels);
          float* row = coefficients_.data() + coefficientRow * static_cast<std::size_t>(r - from);
          for (int i = 0; i < lostCount; ++i) {
            const float* sumI = window.data();
            const float* sumII = sumI + pixels;
            const float* sumP = sumI + static_cast<std::size_t>(2 + 2 * i) * pixels;
            const float* sumIP = sumP + pixels;
            for (std::size_t x = 0; x < pixels; ++x) {
              const float n = rowsAbout * columns_[x];
              const float meanI = sumI[x] / n, meanP = sumP[x] / n;
              const float variance = sumII[x] / n - meanI * meanI;
              const float slope = (sumIP[x] / n - meanI * meanP) / (variance + kGuideEpsilon);
              a[x] = slope;
              b[x] = meanP - slope * meanI;
            }
            SumOfThree(a.data(), width, row + static_cast<std::size_t>(2 * i) * pixels);
            SumOfThree(b.data(), width, row + static_cast<std::size_t>(2 * i + 1) * pixels);
          }
        }
      },
      stripes);

  cv::parallel_for_(
      cv::Range(y, y + count),
      [&](const cv::Range& rows) {
        std::vector<float> window(coefficientRow);
        for (int r = rows.start; r < rows.end; ++r) {
          const int r0 = std::max(from, r - 1), r1 = std::min(to - 1, r + 1);
          const float rowsAbout = static_cast<float>(r1 - r0 + 1);
          const float* first =
              coefficients_.data() + coefficientRow * static_cast<std::size_t>(r0 - from);
          for (int k = 0; k < planes; ++k)
            SumOfRows(first + static_cast<std::size_t>(k) * pixels, r1 - r0 + 1, coefficientRow,
                      width, window.data() + static_cast<std::size_t>(k) * pixels);
          std::uint8_t* line = out + stride * static_cast<std::size_t>(r - y);
          for (int i = 0; i < lostCount; ++i) {
            const int lost = layout.Lost[static_cast<std::size_t>(i)];
            const float* a = window.data() + static_cast<std::size_t>(2 * i) * pixels;
            const float* b = a + pixels;
            for (int x = 0; x < width; ++x) {
              const float n = rowsAbout * columns_[static_cast<std::size_t>(x)];
              line[3 * x + lost] = ToByte((a[x] * line[3 * x + guide] + b[x]) / n);
            }
          }
        }
      },
      stripes);
}

}  // namespace

bool SharesFineDetail(const TImageView& anaglyph, const frames::TAnaglyphScheme& scheme) {
  return SharesFineDetail(anaglyph, LeftLayout(scheme), RightLayout(scheme));
}

TStereoMatch MatchWorkingCopy(const TImageView& anaglyph, const cv::Mat& working,
                              const frames::TAnaglyphScheme& scheme, bool halfChroma) {
  TStereoMatch match = MatchViews(working, scheme, halfChroma);
  // Past half the size either way the working copy has lost that detail.
  if (!halfChroma || 2 * working.cols < anaglyph.Width || 2 * working.rows < anaglyph.Height ||
      cv::countNonZero(match.Left.Valid) == 0)
    return match;
  const TViewLayout layouts[2] = {LeftLayout(scheme), RightLayout(scheme)};
  cv::Mat again;
  {
    // Parting as composing parts needs only the left view's depth and what of it is shown.
    TViewTransfer left;
    {
      std::vector<cv::Mat> channels;
      cv::split(working, channels);
      const TDenseViews dense = DenseViews(channels, match, layouts);
      left.Disparity = dense.Disparity[0];
      left.Visible = dense.ShownByDepth[0] & dense.Trusted[0];
    }
    const float leftWeight = LumaWeight(layouts[0]);
    TCrosstalk crosstalk(anaglyph, left, leftWeight);
    const std::size_t width = static_cast<std::size_t>(anaglyph.Width);
    // At most four working copies' worth: the size test above bounds it.
    cv::Mat parted(anaglyph.Height, anaglyph.Width, CV_8UC3);
    constexpr int kChunk = 64;  // rows a pass, so that the crosstalk's scratch stays small
    for (int y = 0; y < anaglyph.Height; y += kChunk) {
      const int rows = std::min(kChunk, anaglyph.Height - y);
      const float* lost = crosstalk.Rows(y, rows);
      for (int r = 0; r < rows; ++r) {
        const std::uint8_t* in = anaglyph.Bgr + 3 * width * static_cast<std::size_t>(y + r);
        std::uint8_t* out = parted.ptr<std::uint8_t>(y + r);
        const float* row = lost + width * static_cast<std::size_t>(r);
        std::memcpy(out, in, 3 * width);
        // Only the channels matched on: each view's reference.
        for (int v = 0; v < 2; ++v)
          MendChannel(in, anaglyph.Width, layouts[v].Reference, CrosstalkGain(v == 0, leftWeight),
                      row, out);
      }
    }
    cv::resize(parted, again, working.size(), 0, 0, cv::INTER_AREA);
  }
  match = {};  // served: its memory is the second match's
  return MatchViews(again, scheme, true);
}

TWorkingTransfer FillWorkingCopy(const cv::Mat& working, const TStereoMatch& match,
                                 const frames::TAnaglyphScheme& scheme) {
  std::vector<cv::Mat> channels;
  cv::split(working, channels);
  const TViewLayout layouts[2] = {LeftLayout(scheme), RightLayout(scheme)};
  const TDenseViews dense = DenseViews(channels, match, layouts);
  TViewTransfer transfers[2];
  for (int v = 0; v < 2; ++v) {
    transfers[v] = FillView(channels, dense.Guide[v], dense.Disparity[v], dense.ShownByDepth[v],
                            dense.Trusted[v], layouts[v]);
  }
  return {transfers[0], transfers[1]};
}

bool ComposeViews(const TImageView& anaglyph, const frames::TAnaglyphScheme& scheme,
                  const TWorkingTransfer& transfer, const TComposeOptions& options,
                  TViewSink& sink) {
  const TViewLayout layouts[2] = {LeftLayout(scheme), RightLayout(scheme)};
  const TViewTransfer* views[2] = {&transfer.Left, &transfer.Right};
  const std::size_t stride = std::size_t{3} * static_cast<std::size_t>(anaglyph.Width);
  const int band = sink.BandRows();
  const float leftWeight = LumaWeight(layouts[0]);
  // Each view's kept channels and its lost ones, which are the other view's.
  const TCrosstalkGains gains[2] = {ViewCrosstalkGains(true, leftWeight),
                                    ViewCrosstalkGains(false, leftWeight)};
  // Nothing matched: the view is the anaglyph as it is, and stays so.
  const bool guided[2] = {cv::countNonZero(transfer.Left.Visible) > 0,
                          cv::countNonZero(transfer.Right.Visible) > 0};
  const bool shared = options.HalfChroma && guided[0];
  TCrosstalk crosstalk(anaglyph, transfer.Left, leftWeight);
  // Rows are composed a chunk at a time with the guide's halo, so that the
  // scratch stays small whatever bands the sink asks for.
  constexpr int kChunk = 32;
  std::vector<std::uint8_t> composed[2];
  for (auto& rows : composed) rows.resize(stride * (kChunk + 2 * kGuideHalo));
  const std::size_t width = static_cast<std::size_t>(anaglyph.Width);
  const bool depthWanted = sink.DepthBand() != nullptr;
  std::vector<std::uint16_t> depthRows(
      depthWanted && options.Matched ? width * (kChunk + 2 * kGuideHalo) : 0);
  TGuidedRows guidedRows;  // one view after the other, so its scratch serves both
  for (int y = 0; y < anaglyph.Height; y += band) {
    const int count = std::min(band, anaglyph.Height - y);
    std::uint8_t* const bands[2] = {sink.LeftBand(), sink.RightBand()};
    std::uint16_t* const depthBand = sink.DepthBand();
    for (int chunk = y; chunk < y + count; chunk += kChunk) {
      const int rows = std::min(kChunk, y + count - chunk);
      const int top = std::max(0, chunk - kGuideHalo);
      const int bottom = std::min(anaglyph.Height, chunk + rows + kGuideHalo);
      const int span = bottom - top;
      const float* crosstalkRows = shared ? crosstalk.Rows(top, span) : nullptr;
      // Both views' rows in one pass, so that a chunk keeps every thread busy.
      cv::parallel_for_(cv::Range(0, 2 * span), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
          const int v = i / span, r = i % span;
          const float* crosstalkRow =
              crosstalkRows ? crosstalkRows + static_cast<std::size_t>(anaglyph.Width) * r
                            : nullptr;
          std::uint16_t* depthRow = v == 0 && !depthRows.empty()
                                        ? depthRows.data() + width * static_cast<std::size_t>(r)
                                        : nullptr;
          ComposeRow(anaglyph, *views[v], layouts[v], top + r, crosstalkRow, gains[v],
                     options.SearchAtFullSize && guided[v],
                     composed[v].data() + stride * static_cast<std::size_t>(r), depthRow);
        }
      });
      if (depthWanted) {
        std::uint16_t* out = depthBand + width * static_cast<std::size_t>(chunk - y);
        const std::size_t values = width * static_cast<std::size_t>(rows);
        if (depthRows.empty())
          std::fill_n(out, values, std::uint16_t{0});
        else
          std::copy_n(depthRows.data() + width * static_cast<std::size_t>(chunk - top), values,
                      out);
      }
      for (int v = 0; v < 2; ++v) {
        std::uint8_t* out = bands[v] + stride * static_cast<std::size_t>(chunk - y);
        if (guided[v])
          guidedRows.Write(composed[v].data(), top, bottom, anaglyph.Width, chunk, rows, layouts[v],
                           out);
        else
          std::memcpy(out, composed[v].data() + stride * static_cast<std::size_t>(chunk - top),
                      stride * static_cast<std::size_t>(rows));
      }
    }
    if (!sink.BandDone(y, count)) return false;
  }
  return true;
}

}  // namespace colour

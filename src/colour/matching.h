#pragma once
// Cross-channel stereo matching: each view is known by its scheme's match
// channel (red/cyan: the left view by red, the right view by green). Their
// intensities differ, so both are locally normalised before semi-global
// matching, and a left-right check keeps only the disparities both
// directions agree on.

#include <opencv2/core.hpp>

#include "frames/scheme.h"

namespace colour {

// One view's disparities, in pixels of the picture they were found on.
// Left view: pixel x shows what the right view shows at x - d.
// Right view: pixel x shows what the left view shows at x + d.
struct TViewDisparity {
  cv::Mat Disparity;  // CV_32F
  cv::Mat Valid;      // CV_8U, 255 where the left-right check held
};

struct TStereoMatch {
  TViewDisparity Left, Right;
};

// `size` times `scale`, rounded, each side at least a pixel: a picture far
// wider than high would otherwise round to no rows.
cv::Size ScaledSize(cv::Size size, double scale);

// The size of the copy a picture is matched and filled on: 0.7 megapixels,
// or a quarter of a big picture's pixels up to 1.4, so that memory beyond the
// picture stays bounded, and at most 8192 wide, since SGBM counts a row's
// columns, margins included, in 16 bits. Without halfChroma (SharesFineDetail)
// a picture of up to 1.25 megapixels keeps its own size, and a bigger one
// gets at least that.
cv::Size WorkingSize(int width, int height, bool halfChroma);

// anaglyph: CV_8UC3 (blue, green, red). Pictures too small to match come
// back with no valid pixel. halfChroma: the anaglyph came through a JPEG
// with half-resolution chroma (SharesFineDetail), matched in wider blocks.
TStereoMatch MatchViews(const cv::Mat& anaglyph, const frames::TAnaglyphScheme& scheme,
                        bool halfChroma);

}  // namespace colour

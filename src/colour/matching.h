#pragma once
// Cross-channel stereo matching: the left view is known by its red channel,
// the right view by its green. Their intensities differ, so both are locally
// normalised before semi-global matching, and a left-right check keeps only
// the disparities both directions agree on.

#include <opencv2/core.hpp>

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

// leftRed and rightGreen: CV_8U of one size. Pictures too small to match
// come back with no valid pixel.
TStereoMatch MatchViews(const cv::Mat& leftRed, const cv::Mat& rightGreen);

}  // namespace colour

#pragma once
// Stereo pairs with known truth for the colour benchmark and the README
// picture: the Middlebury Aloe pair from opencv-doc's samples, and a pair
// rendered from two sample photos (a background, a nearer disc, occlusions).

#include <opencv2/core.hpp>
#include <string>

#include "colour/colour.h"

namespace bench {

struct TScene {
  cv::Mat Left, Right;    // CV_8UC3, blue green red
  cv::Mat LeftDisparity;  // CV_8U for Aloe (0 = unknown), CV_32F for a slant; else empty
};

// Throws std::runtime_error naming the sample when opencv-doc lacks it.
TScene LoadAloe();
// The disc stands `nearer` of the width nearer than the background: a
// thirtieth is the usual comfortable depth budget, a tenth makes occlusions
// wide.
TScene RenderScene(cv::Size size, double nearer = 1.0 / 30.0);

// A fence of upright bars a fiftieth of the width nearer than the
// background, 1, 2, 4 and 8 thousandths of the width wide: structures thinner
// than the working copy's pixels. `bars` gets each view's bar pixels (CV_8U,
// 255 on a bar), left then right.
TScene RenderFence(cv::Size size, cv::Mat bars[2]);

// One surface, a photo, slanting from `nearest` pixels of disparity at the
// left edge to `farthest` at the right: disparities between whole pixels
// everywhere, which the depth map must follow at full size.
TScene RenderSlant(cv::Size size, double nearest, double farthest);

// The picture through a JPEG of `quality`, with 4:2:0 chroma as cameras and
// most tools write it, or else with full chroma (4:4:4).
colour::TImage ThroughJpeg(const colour::TImage& image, int quality, bool halfChroma = true);

colour::TImage MakeAnaglyph(const cv::Mat& left, const cv::Mat& right);
cv::Mat ToMat(const colour::TImage& image);

// PSNR over the given channels of two CV_8UC3 pictures, where `mask`
// (CV_8U, when given) is not 0.
double Psnr(const cv::Mat& truth, const cv::Mat& found, std::initializer_list<int> channels,
            const cv::Mat& mask = cv::Mat());

}  // namespace bench

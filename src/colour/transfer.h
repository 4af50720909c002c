#pragma once
// Bringing the lost channels over: on the working copy, warp what the other
// view shows at each matched pixel and fill the rest by edge-aware diffusion;
// then, row by row at the picture's own size, sample the other view at the
// upsampled disparity (sought again at full size on big pictures) or add the
// filled difference to the present channel.

#include <opencv2/core.hpp>
#include <vector>

#include "colour/colour.h"
#include "colour/matching.h"

namespace colour {

// What one view needs from the working copy to be composed at full size.
struct TViewTransfer {
  cv::Mat Guide;      // CV_8U: the present channels as one grey level
  cv::Mat Disparity;  // CV_32F, every pixel: matched, or carried over from its neighbours
  cv::Mat Visible;    // CV_8U, 255 where the other view shows the pixel
  std::vector<cv::Mat> Difference;  // CV_32F, one per lost channel: lost minus reference
};

struct TWorkingTransfer {
  TViewTransfer Left, Right;
};

// Whether the anaglyph came through a JPEG with half-resolution chroma,
// told from its pixels alone: its views' channels share their fine detail.
bool SharesFineDetail(const TImageView& anaglyph, const frames::TAnaglyphScheme& scheme);

// MatchViews of the anaglyph's working copy (WorkingSize of it), halfChroma
// its SharesFineDetail. With halved chroma each match channel also holds the
// other view's fine detail, which matches where it lies; so a first match
// parts that detail as composing parts it, and the parted anaglyph's working
// copy is matched again. A working copy under half the anaglyph's size either
// way has lost that detail, and its first match stands.
TStereoMatch MatchWorkingCopy(const TImageView& anaglyph, const cv::Mat& working,
                              const frames::TAnaglyphScheme& scheme, bool halfChroma);

// working: the anaglyph at working size, CV_8UC3 (blue, green, red).
TWorkingTransfer FillWorkingCopy(const cv::Mat& working, const TStereoMatch& match,
                                 const frames::TAnaglyphScheme& scheme);

struct TComposeOptions {
  // SharesFineDetail of the anaglyph, which the caller has also matched by.
  bool HalfChroma = false;
  // The match found any pixel; else the depth map is zeros.
  bool Matched = true;
  // On a picture much bigger than its working copy, matched pixels' sources
  // are sought again at full size: finer colours and depth, at some cost.
  bool SearchAtFullSize = true;
};

// Composes both views at the anaglyph's size into the sink's bands, top band
// first: each view's own channels as the anaglyph holds them (with
// HalfChroma, less the other view's share of luma's detail), the lost ones
// brought over; and the left view's disparities into the sink's depth band,
// if it has one. False when the sink stopped it.
bool ComposeViews(const TImageView& anaglyph, const frames::TAnaglyphScheme& scheme,
                  const TWorkingTransfer& transfer, const TComposeOptions& options,
                  TViewSink& sink);

}  // namespace colour

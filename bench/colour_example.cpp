// Makes the README picture: the Aloe anaglyph beside the colour pair
// recovered from it, each a third of the width.
//
//   colour-example OUT.png

#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "colour/colour.h"
#include "colour_scenes.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: colour-example OUT.png\n");
    return 2;
  }
  try {
    const bench::TScene aloe = bench::LoadAloe();
    const colour::TImage anaglyph = bench::MakeAnaglyph(aloe.Left, aloe.Right);
    const colour::TColourPair pair = colour::RecoverColourPair(anaglyph, frames::kRedCyan);
    constexpr int kPanelWidth = 240, kGap = 4;
    std::vector<cv::Mat> panels;
    for (const colour::TImage* image : {&anaglyph, &pair.Left, &pair.Right}) {
      cv::Mat panel;
      // One factor for both axes keeps the aspect ratio: the 1282-pixel-wide Aloe is scaled by 240
      // / 1282, about 0.187. INTER_AREA averages the source pixels under each output pixel, which
      // avoids moire when shrinking.
      const double scale = static_cast<double>(kPanelWidth) / image->Width;
      cv::resize(bench::ToMat(*image), panel, cv::Size(), scale, scale, cv::INTER_AREA);
      // hconcat needs equal heights and types, so the gap takes its row count from the panel just
      // scaled. Three panels and two gaps make 3 * 240 + 2 * 4 = 728 columns.
      if (!panels.empty())
        panels.emplace_back(panel.rows, kGap, CV_8UC3, cv::Scalar(255, 255, 255));
      panels.push_back(panel);
    }
    cv::Mat strip;
    cv::hconcat(panels, strip);
    if (!cv::imwrite(argv[1], strip, {cv::IMWRITE_PNG_COMPRESSION, 9})) {
      std::fprintf(stderr, "colour-example: cannot write %s\n", argv[1]);
      return 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "colour-example: %s\n", error.what());
    return 1;
  }
  return 0;
}

#include "viewer/preview_sampler.h"

#include <cstdint>
#include <vector>

#include "graphics/rows.h"
#include "graphics/stretch.h"

namespace viewer {
namespace {

// Keeps a row only where a target row shows it, sampled to the target's
// columns by the stretched views' own rule, so the preview shows the pixels
// a stretched view of its size would. The row a source decodes into is one
// scratch row, reused.
class TSampleSink final : public graphics::TRowSink {
 public:
  TSampleSink(int sourceWidth, int sourceHeight, QImage& image)
      : sourceHeight_(sourceHeight),
        image_(image),
        scratch_(std::size_t{4} * static_cast<std::size_t>(sourceWidth)),
        columns_(static_cast<std::size_t>(image.width())) {
    for (int x = 0; x < image.width(); ++x)
      columns_[x] = graphics::StretchSourceIndex(x, image.width(), sourceWidth);
  }

  std::uint8_t* RowBuffer(int) override { return scratch_.data(); }

  void RowDone(int y) override {
    for (int row = FirstTargetRow(y); row < image_.height() && TargetShows(row, y); ++row) {
      graphics::StretchSampleRow(scratch_.data(), columns_.data(), image_.scanLine(row),
                                 image_.width());
    }
  }

  bool WantsRow(int y) const override {
    const int row = FirstTargetRow(y);
    return row < image_.height() && TargetShows(row, y);
  }

 private:
  bool TargetShows(int row, int y) const {
    return graphics::StretchSourceIndex(row, image_.height(), sourceHeight_) == y;
  }

  // The first target row whose source row is y or later: (2 row + 1) S >=
  // 2 y T solved for row, then stepped over the rounding.
  int FirstTargetRow(int y) const {
    const std::int64_t targets = image_.height();
    const std::int64_t top = 2 * std::int64_t{y} * targets - sourceHeight_;
    int row = top <= 0 ? 0 : static_cast<int>((top + 2 * sourceHeight_ - 1) / (2 * sourceHeight_));
    while (row > 0 && graphics::StretchSourceIndex(row - 1, image_.height(), sourceHeight_) >= y) {
      --row;
    }
    while (row < targets && graphics::StretchSourceIndex(row, image_.height(), sourceHeight_) < y) {
      ++row;
    }
    return row;
  }

  int sourceHeight_;
  QImage& image_;
  std::vector<std::uint8_t> scratch_;
  std::vector<int> columns_;
};

}  // namespace

QImage SampleRows(graphics::TRowSource& source, const QSize& target) {
  const graphics::TRowPicture& picture = source.Picture();
  if (picture.Width <= 0 || picture.Height <= 0 || target.isEmpty()) return {};
  QImage image(target, QImage::Format_RGB32);
  if (image.isNull()) return {};
  TSampleSink sink(picture.Width, picture.Height, image);
  source.ReadRows(sink, graphics::TRowOrder::Stored);
  return image;
}

}  // namespace viewer

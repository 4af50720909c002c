#include "viewer/preview_sampler.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/rows.h"

namespace viewer {
namespace {

// The source row or column a target pixel shows, by StretchDraw's rule, so
// that the preview shows the pixels a stretched view of that size would.
int SourceIndex(std::int64_t target, std::int64_t targetSize, std::int64_t sourceSize) {
  return static_cast<int>((2 * target + 1) * sourceSize / (2 * targetSize));
}

// Keeps a row only where a target row shows it, sampled to the target's
// columns; the row a source decodes into is one scratch row, reused.
class TSampleSink final : public graphics::TRowSink {
 public:
  TSampleSink(int sourceWidth, int sourceHeight, QImage& image)
      : sourceHeight_(sourceHeight),
        image_(image),
        scratch_(std::size_t{4} * static_cast<std::size_t>(sourceWidth)),
        columns_(static_cast<std::size_t>(image.width())) {
    for (int x = 0; x < image.width(); ++x)
      columns_[x] = SourceIndex(x, image.width(), sourceWidth);
  }

  std::uint8_t* RowBuffer(int) override { return scratch_.data(); }

  void RowDone(int y) override {
    for (int row = FirstTargetRow(y); row < image_.height() && TargetShows(row, y); ++row) {
      auto* out = reinterpret_cast<std::uint32_t*>(image_.scanLine(row));
      for (int x = 0; x < image_.width(); ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, scratch_.data() + std::size_t{4} * columns_[x], 4);
        out[x] = pixel | 0xFF000000u;
      }
    }
  }

  bool WantsRow(int y) const override {
    const int row = FirstTargetRow(y);
    return row < image_.height() && TargetShows(row, y);
  }

 private:
  bool TargetShows(int row, int y) const {
    return SourceIndex(row, image_.height(), sourceHeight_) == y;
  }

  // The first target row whose source row is y or later: (2 row + 1) S >=
  // 2 y T solved for row, then stepped over the rounding.
  int FirstTargetRow(int y) const {
    const std::int64_t targets = image_.height();
    const std::int64_t top = 2 * std::int64_t{y} * targets - sourceHeight_;
    std::int64_t row = top <= 0 ? 0 : (top + 2 * sourceHeight_ - 1) / (2 * sourceHeight_);
    while (row > 0 && SourceIndex(row - 1, targets, sourceHeight_) >= y) --row;
    while (row < targets && SourceIndex(row, targets, sourceHeight_) < y) ++row;
    return static_cast<int>(row);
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

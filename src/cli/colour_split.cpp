#include "colour_split.h"

#include <cstring>
#include <vector>

#include "colour/colour.h"

namespace cli {
namespace {

// The picture's rows gathered as 3 bytes a pixel, the form recovery takes.
class TGatherRows final : public graphics::TRowSink {
 public:
  explicit TGatherRows(colour::TImage& image)
      : image_(image), row_(std::size_t{4} * static_cast<std::size_t>(image.Width)) {}
  std::uint8_t* RowBuffer(int) override { return row_.data(); }
  void RowDone(int y) override {
    std::uint8_t* out =
        image_.Bgr.data() + std::size_t{3} * image_.Width * static_cast<std::size_t>(y);
    for (std::size_t x = 0; x < static_cast<std::size_t>(image_.Width); ++x) {
      std::memcpy(out + 3 * x, row_.data() + 4 * x, 3);
    }
  }

 private:
  colour::TImage& image_;
  std::vector<std::uint8_t> row_;
};

void PutRow(const colour::TImage& view, int y, std::vector<std::uint8_t>& row,
            graphics::TFrameSink& sink) {
  const std::uint8_t* in =
      view.Bgr.data() + std::size_t{3} * view.Width * static_cast<std::size_t>(y);
  for (std::size_t x = 0; x < static_cast<std::size_t>(view.Width); ++x) {
    std::memcpy(row.data() + 4 * x, in + 3 * x, 3);
    row[4 * x + 3] = 0;
  }
  sink.PutRow(y, row.data());
}

}  // namespace

void SplitColourRows(graphics::TRowSource& source, graphics::TFrameSink& left,
                     graphics::TFrameSink& right, bool flip) {
  const graphics::TRowPicture& picture = source.Picture();
  if (picture.Width > 0 && picture.Height > 0) {
    colour::TImage anaglyph{picture.Width, picture.Height,
                            std::vector<std::uint8_t>(std::size_t{3} * picture.Width *
                                                      static_cast<std::size_t>(picture.Height))};
    TGatherRows gather(anaglyph);
    source.ReadRows(gather, graphics::TRowOrder::Stored);
    const colour::TColourPair pair = colour::RecoverColourPair(anaglyph);
    anaglyph = {};
    const colour::TImage& first = flip ? pair.Right : pair.Left;
    const colour::TImage& second = flip ? pair.Left : pair.Right;
    std::vector<std::uint8_t> row(std::size_t{4} * static_cast<std::size_t>(picture.Width));
    for (int y = 0; y < picture.Height; ++y) {
      PutRow(first, y, row, left);
      PutRow(second, y, row, right);
    }
  }
  left.Finish();
  right.Finish();
}

}  // namespace cli

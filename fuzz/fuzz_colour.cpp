// The colour recovery on pictures of any shape and content a reader could
// hand it. The first byte picks the scheme and whether the picture is
// recovered alone or as two frames of a film; the next three give the width
// (1 to 32768) and height (1 to 256, fewer where the pixels would pass the
// bound below); the rest are the pixels, repeated to fill the picture. Each
// view's own channels must come back exactly.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "colour/colour.h"
#include "colour/film_colour.h"

namespace {

// Pictures this size are recovered in well under a second under the
// sanitizers, so runs stay quick; a strip of one row may be wider.
constexpr std::size_t kMostPixels = std::size_t{1} << 14;

const frames::TAnaglyphScheme kSchemes[] = {frames::kRedCyan,      frames::kCyanRed,
                                            frames::kGreenMagenta, frames::kMagentaGreen,
                                            frames::kAmberBlue,    frames::kBlueAmber};

// Bands of a few rows with a depth band, emptied as they come; the views'
// own channels are checked against the anaglyph on the way.
class TCheckedBands final : public colour::TViewSink {
 public:
  TCheckedBands(const colour::TImageView& anaglyph, const frames::TAnaglyphScheme& scheme)
      : anaglyph_(anaglyph),
        scheme_(scheme),
        left_(std::size_t{3} * anaglyph.Width * kRows),
        right_(left_.size()),
        depth_(std::size_t{1} * anaglyph.Width * kRows) {}
  int BandRows() const override { return kRows; }
  std::uint8_t* LeftBand() override { return left_.data(); }
  std::uint8_t* RightBand() override { return right_.data(); }
  std::uint16_t* DepthBand() override { return depth_.data(); }
  bool BandDone(int y, int count) override {
    const std::size_t row = std::size_t{3} * anaglyph_.Width;
    Check(anaglyph_.Bgr + row * y, left_.data(), right_.data(), row * count, scheme_);
    return true;
  }

  static void Check(const std::uint8_t* anaglyph, const std::uint8_t* left,
                    const std::uint8_t* right, std::size_t bytes,
                    const frames::TAnaglyphScheme& scheme) {
    for (std::size_t i = 0; i < bytes; ++i) {
      const auto bit = frames::ChannelBit(static_cast<frames::TChannel>(i % 3));
      const std::uint8_t* view = scheme.Left.Channels & bit ? left : right;
      if (view[i] != anaglyph[i]) std::abort();
    }
  }

 private:
  static constexpr int kRows = 7;
  colour::TImageView anaglyph_;
  frames::TAnaglyphScheme scheme_;
  std::vector<std::uint8_t> left_, right_;
  std::vector<std::uint16_t> depth_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const frames::TAnaglyphScheme& scheme = kSchemes[(data[0] & 0x7F) % 6];
  const bool film = (data[0] & 0x80) != 0;
  const int width = 1 + ((data[1] | data[2] << 8) & 0x7FFF);
  const int height = static_cast<int>(
      std::min<std::size_t>(1 + data[3], std::max<std::size_t>(1, kMostPixels / width)));
  const std::uint8_t* pixels = data + 4;
  const std::size_t given = size - 4;
  std::vector<std::uint8_t> anaglyph(std::size_t{3} * width * height, 128);
  if (given > 0)
    for (std::size_t i = 0; i < anaglyph.size(); ++i) anaglyph[i] = pixels[i % given];

  if (!film) {
    const colour::TImageView view{width, height, anaglyph.data()};
    TCheckedBands bands(view, scheme);
    if (!colour::RecoverColourPair(view, scheme, bands)) std::abort();
    return 0;
  }
  // A film: the picture, then the picture moved on by a pixel.
  colour::TFilmColour recovery(width, height, scheme);
  std::vector<std::uint8_t> left(anaglyph.size()), right(anaglyph.size());
  for (int frame = 0; frame < 2; ++frame) {
    if (frame == 1) std::rotate(anaglyph.begin(), anaglyph.begin() + 3, anaglyph.end());
    recovery.Recover(anaglyph.data(), left.data(), right.data(), frame == 0);
    TCheckedBands::Check(anaglyph.data(), left.data(), right.data(), anaglyph.size(), scheme);
  }
  return 0;
}

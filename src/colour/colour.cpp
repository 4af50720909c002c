#include "colour/colour.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "colour/matching.h"
#include "colour/transfer.h"

namespace colour {
namespace {

std::size_t CheckedByteCount(int width, int height) {
  if (width < 0 || height < 0) throw std::invalid_argument("colour: negative picture size");
  const std::int64_t pixels = std::int64_t{width} * height;
  if (pixels > kMaxPixels) throw std::length_error("colour: picture too large");
  return static_cast<std::size_t>(pixels) * 3;
}

// Recovery brings each view's lost channels over from the other view, so
// the two views must hold every channel between them, none twice, and each
// be matched on a channel of its own.
void CheckScheme(const frames::TAnaglyphScheme& scheme) {
  constexpr std::uint8_t kAll = frames::ChannelBit(frames::TChannel::Blue) |
                                frames::ChannelBit(frames::TChannel::Green) |
                                frames::ChannelBit(frames::TChannel::Red);
  const auto matchedOnOwn = [](const frames::TAnaglyphView& view) {
    return static_cast<unsigned>(view.Match) <= static_cast<unsigned>(frames::TChannel::Red) &&
           (view.Channels & frames::ChannelBit(view.Match)) != 0;
  };
  if ((scheme.Left.Channels & scheme.Right.Channels) != 0 ||
      (scheme.Left.Channels | scheme.Right.Channels) != kAll || !matchedOnOwn(scheme.Left) ||
      !matchedOnOwn(scheme.Right)) {
    throw std::invalid_argument("colour: the scheme's views do not share out blue, green and red");
  }
}

// A grey anaglyph shows one picture to both eyes: there is nothing to recover.
bool IsGrey(const std::uint8_t* p, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; i += 3)
    if (p[i] != p[i + 1] || p[i] != p[i + 2]) return false;
  return true;
}

cv::Mat WorkingCopy(const cv::Mat& full, bool halfChroma) {
  const cv::Size size = WorkingSize(full.cols, full.rows, halfChroma);
  if (size == full.size()) return full;
  cv::Mat working;
  cv::resize(full, working, size, 0, 0, cv::INTER_AREA);
  return working;
}

// Both views as the anaglyph is, band by band, and no depth.
bool CopyAnaglyph(const TImageView& anaglyph, TViewSink& sink) {
  const std::size_t rowBytes = std::size_t{3} * static_cast<std::size_t>(anaglyph.Width);
  const int band = sink.BandRows();
  for (int y = 0; y < anaglyph.Height; y += band) {
    const int count = std::min(band, anaglyph.Height - y);
    const std::size_t bytes = rowBytes * static_cast<std::size_t>(count);
    const std::uint8_t* from = anaglyph.Bgr + rowBytes * static_cast<std::size_t>(y);
    std::memcpy(sink.LeftBand(), from, bytes);
    std::memcpy(sink.RightBand(), from, bytes);
    if (std::uint16_t* depth = sink.DepthBand())
      std::fill_n(depth, static_cast<std::size_t>(anaglyph.Width) * static_cast<std::size_t>(count),
                  std::uint16_t{0});
    if (!sink.BandDone(y, count)) return false;
  }
  return true;
}

// The caller's whole views as one band.
class TWholeViews final : public TViewSink {
 public:
  explicit TWholeViews(TColourPair& pair) : pair_(pair) {}
  int BandRows() const override { return pair_.Left.Height; }
  std::uint8_t* LeftBand() override { return pair_.Left.Bgr.data(); }
  std::uint8_t* RightBand() override { return pair_.Right.Bgr.data(); }
  bool BandDone(int, int) override { return true; }

 private:
  TColourPair& pair_;
};

}  // namespace

bool RecoverColourPair(const TImageView& anaglyph, const frames::TAnaglyphScheme& scheme,
                       TViewSink& sink) {
  const std::size_t bytes = CheckedByteCount(anaglyph.Width, anaglyph.Height);
  CheckScheme(scheme);
  if (bytes == 0) return true;
  if (sink.BandRows() < 1) throw std::invalid_argument("colour: bands of no rows");
  if (IsGrey(anaglyph.Bgr, bytes)) return CopyAnaglyph(anaglyph, sink);

  // OpenCV only reads through this header; the input is never written.
  const cv::Mat full(anaglyph.Height, anaglyph.Width, CV_8UC3,
                     const_cast<std::uint8_t*>(anaglyph.Bgr));
  // Told once: the working copy's size, the match and the final pass allow
  // for it.
  const bool halfChroma = SharesFineDetail(anaglyph, scheme);
  TWorkingTransfer transfer;
  bool matched = false;
  {
    const cv::Mat working = WorkingCopy(full, halfChroma);
    const TStereoMatch match = MatchWorkingCopy(anaglyph, working, scheme, halfChroma);
    matched = cv::countNonZero(match.Left.Valid) > 0;
    transfer = FillWorkingCopy(working, match, scheme);
  }
  return ComposeViews(anaglyph, scheme, transfer, {halfChroma, matched, true}, sink);
}

TColourPair RecoverColourPair(const TImage& anaglyph, const frames::TAnaglyphScheme& scheme) {
  if (CheckedByteCount(anaglyph.Width, anaglyph.Height) != anaglyph.Bgr.size())
    throw std::invalid_argument("colour: byte count does not match the picture size");
  TColourPair pair{
      {anaglyph.Width, anaglyph.Height, std::vector<std::uint8_t>(anaglyph.Bgr.size())},
      {anaglyph.Width, anaglyph.Height, std::vector<std::uint8_t>(anaglyph.Bgr.size())}};
  TWholeViews views(pair);
  RecoverColourPair({anaglyph.Width, anaglyph.Height, anaglyph.Bgr.data()}, scheme, views);
  return pair;
}

}  // namespace colour

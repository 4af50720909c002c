/*
 * Turns plain C arguments into the types the recovery takes, runs it, and reduces the outcome to
 * one int. An adapter lends the recovery the caller's band memory and remembers the callback's
 * last answer, which becomes the result unless an exception was caught.
 */
#include "colour/module.h"

#include <cstring>
#include <exception>

#include "colour/colour.h"

namespace {

// The module makes no grey frames: the scheme's passes stay unset.
frames::TAnaglyphScheme SchemeOf(const TStereoColourScheme& scheme) {
  return {{scheme.LeftChannels, static_cast<frames::TChannel>(scheme.LeftMatch), nullptr},
          {scheme.RightChannels, static_cast<frames::TChannel>(scheme.RightMatch), nullptr}};
}

// The caller's bands, and what its Done returned when it stopped.
class TCallerBands final : public colour::TViewSink {
 public:
  explicit TCallerBands(const TStereoColourSink& sink) : sink_(sink) {}
  int BandRows() const override { return sink_.Rows; }
  std::uint8_t* LeftBand() override { return sink_.Left; }
  std::uint8_t* RightBand() override { return sink_.Right; }
  std::uint16_t* DepthBand() override { return sink_.Depth; }
  bool BandDone(int y, int count) override {
    // Kept because the bool passed on loses the code: a 7 stops the recovery as false, yet the
    // entry point still returns 7.
    stop_ = sink_.Done(sink_.Context, y, count);
    return stop_ == 0;
  }
  int Stop() const { return stop_; }

 private:
  const TStereoColourSink& sink_;
  int stop_ = 0;
};

}  // namespace

extern "C" [[gnu::visibility("default")]] int StereoRecoverColourPair(
    const std::uint8_t* anaglyph, int width, int height, const TStereoColourScheme* scheme,
    const TStereoColourSink* sink, char* error, std::size_t errorSize) {
  TCallerBands bands(*sink);
  try {
    colour::RecoverColourPair({width, height, anaglyph}, SchemeOf(*scheme), bands);
  } catch (const std::exception& e) {
    std::strncpy(error, e.what(), errorSize - 1);
    // strncpy adds no NUL when the message fills the space, so a long one is cut here.
    error[errorSize - 1] = '\0';
    return 1;
  }
  return bands.Stop();
}

/*
 * Wraps the colour recovery in four C functions, turning each std::exception into a return value
 * and a message in the caller's buffer. A still picture goes through one call: the plain scheme
 * struct is rebuilt as a C++ one, and finished bands flow back through the caller's callback. A
 * film needs open, then frames in order on the same handle, then close, because the matching state
 * lives behind that handle.
 */
#include "colour/module.h"

#include <cstring>
#include <exception>
#include <type_traits>

#include "colour/colour.h"
#include "colour/film_colour.h"

namespace {

// The module makes no grey frames: the scheme's passes stay unset.
frames::TAnaglyphScheme SchemeOf(const TStereoColourScheme& scheme) {
  // Undoes StereoColourScheme from module.h, so the field order of both must stay in step.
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
    // A callback result of 5 is kept here, turns into false to end the composing, and comes back
    // as the entry point's own 5.
    stop_ = sink_.Done(sink_.Context, y, count);
    return stop_ == 0;
  }
  int Stop() const { return stop_; }

 private:
  const TStereoColourSink& sink_;
  int stop_ = 0;
};

void CopyMessage(const std::exception& e, char* error, std::size_t errorSize) {
  // Needs errorSize of at least 1. strncpy adds no NUL to a message that fills its count: with
  // errorSize 8, ten characters are cut to seven and the eighth byte ends them.
  std::strncpy(error, e.what(), errorSize - 1);
  error[errorSize - 1] = '\0';
}

}  // namespace

extern "C" [[gnu::visibility("default")]] int StereoRecoverColourPair(
    const std::uint8_t* anaglyph, int width, int height, const TStereoColourScheme* scheme,
    const TStereoColourSink* sink, char* error, std::size_t errorSize) {
  TCallerBands bands(*sink);
  try {
    colour::RecoverColourPair({width, height, anaglyph}, SchemeOf(*scheme), bands);
  } catch (const std::exception& e) {
    CopyMessage(e, error, errorSize);
    return 1;
  }
  return bands.Stop();
}

extern "C" [[gnu::visibility("default")]] void* StereoColourFilmOpen(
    int width, int height, const TStereoColourScheme* scheme, char* error, std::size_t errorSize) {
  try {
    // The caller owns the result until StereoColourFilmClose. If the constructor throws, new
    // releases the memory itself.
    return new colour::TFilmColour(width, height, SchemeOf(*scheme));
  } catch (const std::exception& e) {
    CopyMessage(e, error, errorSize);
    return nullptr;
  }
}

extern "C" [[gnu::visibility("default")]] int StereoColourFilmFrame(
    void* state, const std::uint8_t* bgr, std::uint8_t* left, std::uint8_t* right, int cut,
    char* error, std::size_t errorSize) {
  try {
    // The step taken is dropped, so a caller cannot tell a carried frame from a rematched one.
    static_cast<colour::TFilmColour*>(state)->Recover(bgr, left, right, cut != 0);
    return 0;
  } catch (const std::exception& e) {
    CopyMessage(e, error, errorSize);
    return 1;
  }
}

extern "C" [[gnu::visibility("default")]] void StereoColourFilmClose(void* state) {
  delete static_cast<colour::TFilmColour*>(state);
}

// The loader casts the symbols to these types; a drifted signature would
// only show as a crash.
static_assert(std::is_same_v<decltype(&StereoColourFilmOpen), TStereoColourFilmOpen>);
static_assert(std::is_same_v<decltype(&StereoColourFilmFrame), TStereoColourFilmFrame>);
static_assert(std::is_same_v<decltype(&StereoColourFilmClose), TStereoColourFilmClose>);

#pragma once
// An anaglyph scheme: which colour channels the picture keeps of each eye's
// view, and which grey pass makes that eye's grey frame. The streaming split
// and the colour module take one instead of fixed channels.

#include <cstdint>

#include "frames/frames.h"

namespace frames {

// A channel is its byte's place in a pixel: blue, green, red, fourth byte.
enum class TChannel : std::uint8_t { Blue = 0, Green = 1, Red = 2 };

constexpr std::uint8_t ChannelBit(TChannel channel) {
  return static_cast<std::uint8_t>(1u << static_cast<unsigned>(channel));
}

struct TAnaglyphView {
  // ChannelBit of every channel the anaglyph holds of this view.
  std::uint8_t Channels = 0;
  // The one of them most alike the other view's, which stereo matching
  // compares with the other view's own Match.
  TChannel Match = TChannel::Red;
  // Rewrites a frame of the anaglyph into this view's grey frame.
  void (*Grey)(const PixelBuffer32&) = nullptr;
};

struct TAnaglyphScheme {
  TAnaglyphView Left, Right;
};

// Red for the left eye, green and blue for the right. The right view's grey
// frame is its blue channel, as the window makes it; matching compares red
// with green, the nearer of the two in the spectrum.
inline constexpr TAnaglyphScheme kRedCyan{
    {ChannelBit(TChannel::Red), TChannel::Red, &GreyFromRed},
    {static_cast<std::uint8_t>(ChannelBit(TChannel::Green) | ChannelBit(TChannel::Blue)),
     TChannel::Green, &GreyFromBlue},
};

}  // namespace frames

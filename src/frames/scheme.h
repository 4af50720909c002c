#pragma once
// An anaglyph scheme: which colour channels the picture keeps of each eye's
// view, and which grey pass makes that eye's grey frame. The streaming split
// and the colour module take one instead of fixed channels.

#include <cstdint>
#include <string_view>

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

constexpr std::uint8_t ChannelBits(TChannel a, TChannel b) {
  return static_cast<std::uint8_t>(ChannelBit(a) | ChannelBit(b));
}

// Each view's grey frame is one channel it holds alone. Where a view holds
// two, it is the one farthest in the spectrum from the other eye's filter:
// display primaries and filters overlap most with their spectral neighbours,
// so that channel shows the least of the other eye's picture. Matching takes
// the channel nearest the other view's instead, which looks most alike.

// Red for the left eye, green and blue for the right. The right view's grey
// frame is its blue channel, as the window makes it; matching compares red
// with green, the nearer of the two in the spectrum.
inline constexpr TAnaglyphScheme kRedCyan{
    {ChannelBit(TChannel::Red), TChannel::Red, &GreyFromRed},
    {ChannelBits(TChannel::Green, TChannel::Blue), TChannel::Green, &GreyFromBlue},
};
inline constexpr TAnaglyphScheme kCyanRed{kRedCyan.Right, kRedCyan.Left};

// Green for the left eye, red and blue for the right: the grey frame of
// magenta is blue, as green light leaks into red filters more than into blue.
inline constexpr TAnaglyphScheme kGreenMagenta{
    {ChannelBit(TChannel::Green), TChannel::Green, &GreyFromGreen},
    {ChannelBits(TChannel::Red, TChannel::Blue), TChannel::Red, &GreyFromBlue},
};
inline constexpr TAnaglyphScheme kMagentaGreen{kGreenMagenta.Right, kGreenMagenta.Left};

// Red and green (amber) for the left eye, blue for the right: the grey frame
// of amber is red, as green leaks into blue filters; matching takes green.
inline constexpr TAnaglyphScheme kAmberBlue{
    {ChannelBits(TChannel::Red, TChannel::Green), TChannel::Green, &GreyFromRed},
    {ChannelBit(TChannel::Blue), TChannel::Blue, &GreyFromBlue},
};
inline constexpr TAnaglyphScheme kBlueAmber{kAmberBlue.Right, kAmberBlue.Left};

// The schemes by the names the batch tool takes, left eye's colour first.
struct TNamedScheme {
  std::string_view Name;
  TAnaglyphScheme Scheme;
};
inline constexpr TNamedScheme kNamedSchemes[] = {
    {"red-cyan", kRedCyan},           {"cyan-red", kCyanRed},     {"green-magenta", kGreenMagenta},
    {"magenta-green", kMagentaGreen}, {"amber-blue", kAmberBlue}, {"blue-amber", kBlueAmber},
};

// The scheme of that name; nothing for a name not in the list.
constexpr const TNamedScheme* FindNamedScheme(std::string_view name) {
  for (const TNamedScheme& named : kNamedSchemes)
    if (named.Name == name) return &named;
  return nullptr;
}

}  // namespace frames

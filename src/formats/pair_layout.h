#pragma once
// How a pair's two frames share one picture, and each layout's name on the
// command line.

#include <array>
#include <optional>
#include <string_view>

namespace formats {

enum class TPairLayout {
  SideBySide,        // 2W x H, each frame at its own size
  SideBySideHalf,    // each frame halved across: 2 * ceil(W / 2) x H
  TopAndBottom,      // W x 2H, the first frame on top
  TopAndBottomHalf,  // each frame halved down: W x 2 * ceil(H / 2)
};

struct TPairLayoutName {
  std::string_view Name;
  TPairLayout Layout;
};

// In the order of --help; the first is the default.
inline constexpr std::array<TPairLayoutName, 4> kPairLayouts = {{
    {"sbs", TPairLayout::SideBySide},
    {"sbs-half", TPairLayout::SideBySideHalf},
    {"tb", TPairLayout::TopAndBottom},
    {"tb-half", TPairLayout::TopAndBottomHalf},
}};

constexpr std::optional<TPairLayout> PairLayoutNamed(std::string_view name) {
  for (const TPairLayoutName& entry : kPairLayouts) {
    if (entry.Name == name) return entry.Layout;
  }
  return std::nullopt;
}

constexpr bool HalvesWidth(TPairLayout layout) { return layout == TPairLayout::SideBySideHalf; }
constexpr bool HalvesHeight(TPairLayout layout) { return layout == TPairLayout::TopAndBottomHalf; }
constexpr bool OneAboveOther(TPairLayout layout) {
  return layout == TPairLayout::TopAndBottom || layout == TPairLayout::TopAndBottomHalf;
}

// A halved frame keeps ceil(n / 2) of its n columns or rows, so that an odd
// size loses nothing and both frames stay alike.
constexpr int HalfOf(int size) { return size / 2 + size % 2; }

}  // namespace formats

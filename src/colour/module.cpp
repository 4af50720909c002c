#include "colour/module.h"

#include <cstring>
#include <exception>

#include "colour/colour.h"

extern "C" [[gnu::visibility("default")]] int StereoRecoverColourPair(
    const std::uint8_t* anaglyph, int width, int height, std::uint8_t* left, std::uint8_t* right,
    char* error, std::size_t errorSize) {
  try {
    const std::size_t bytes =
        std::size_t{3} * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    colour::TImage image{width, height, std::vector<std::uint8_t>(anaglyph, anaglyph + bytes)};
    const colour::TColourPair pair = colour::RecoverColourPair(image);
    std::memcpy(left, pair.Left.Bgr.data(), bytes);
    std::memcpy(right, pair.Right.Bgr.data(), bytes);
    return 0;
  } catch (const std::exception& e) {
    std::strncpy(error, e.what(), errorSize - 1);
    error[errorSize - 1] = '\0';
    return 1;
  }
}

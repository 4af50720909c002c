#include "colour/module.h"

#include <cstring>
#include <exception>

#include "colour/colour.h"

extern "C" [[gnu::visibility("default")]] int StereoRecoverColourPair(const std::uint8_t* anaglyph,
                                                                      int width, int height,
                                                                      TStereoColourRows rows,
                                                                      void* context, char* error,
                                                                      std::size_t errorSize) {
  colour::TColourPair pair;
  try {
    const std::size_t bytes =
        std::size_t{3} * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    pair = colour::RecoverColourPair(
        {width, height, std::vector<std::uint8_t>(anaglyph, anaglyph + bytes)});
  } catch (const std::exception& e) {
    std::strncpy(error, e.what(), errorSize - 1);
    error[errorSize - 1] = '\0';
    return 1;
  }
  const std::size_t rowBytes = std::size_t{3} * static_cast<std::size_t>(width);
  for (int y = 0; y < height; ++y) {
    const std::size_t at = rowBytes * static_cast<std::size_t>(y);
    if (const int stop = rows(context, y, pair.Left.Bgr.data() + at, pair.Right.Bgr.data() + at)) {
      return stop;
    }
  }
  return 0;
}

#pragma once
// The pixel work of the split: in-place rewrites of a 32-bit frame.
// Knows nothing of files, bitmaps or windows.

#include <cstdint>

namespace frames {

// A view on the pixels of one 32-bit frame; owns no memory.
// Row r (0 = top row) is 4 * Width bytes: blue, green, red, fourth byte.
struct PixelBuffer32 {
  int Width = 0;
  int Height = 0;
  std::uint8_t* (*RowAt)(void* context, int row) = nullptr;
  void* Context = nullptr;

  std::uint8_t* Row(int row) const { return RowAt(Context, row); }
};

// Blue and green take the value of red; red and the fourth byte stay.
void GreyFromRed(const PixelBuffer32& buffer);
// Red and green take the value of blue; blue and the fourth byte stay.
void GreyFromBlue(const PixelBuffer32& buffer);
// Red and blue take the value of green; green and the fourth byte stay.
void GreyFromGreen(const PixelBuffer32& buffer);

}  // namespace frames

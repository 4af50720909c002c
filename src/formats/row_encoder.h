#pragma once
// One output picture's encoder on a reference library, fed packed rows top
// row first: Width bytes of grey, or Width * 3 bytes of red, green, blue;
// at 16 bits (PNG only) Width grey values of the host's std::uint16_t.

#include <cstddef>
#include <cstdint>

namespace formats {

struct TEncoderShape {
  int Width = 0;
  int Height = 0;
  bool Colour = false;  // red, green, blue; grey otherwise
  int BitDepth = 8;     // 16: grey only
  int Channels() const { return Colour ? 3 : 1; }
  // What PNG's filters take as one pixel: the bytes of all its samples.
  int PixelBytes() const { return Channels() * BitDepth / 8; }
  std::size_t RowBytes() const {
    return static_cast<std::size_t>(Width) * static_cast<std::size_t>(Channels()) *
           static_cast<std::size_t>(BitDepth / 8);
  }
};

class TRowEncoder {
 public:
  virtual ~TRowEncoder() = default;
  // The next row from the top; EWriteError when the file cannot take it.
  virtual void WriteRow(const std::uint8_t* packed) = 0;
  // After the last row: the picture's trailer, and every byte in the file.
  virtual void Finish() = 0;
};

// A frame row of 32-bit pixels (blue, green, red, fourth byte) packed for an
// encoder: grey takes the first byte of each pixel, which the grey passes
// set equal to the other two; colour takes red, green, blue.
void PackRow(const std::uint8_t* row, int width, bool colour, std::uint8_t* packed);

}  // namespace formats

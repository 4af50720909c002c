/*
 * Squeezes one row of four-byte pixels down to three bytes or one each.
 */
#include "formats/row_encoder.h"

namespace formats {

void PackRow(const std::uint8_t* row, int width, bool colour, std::uint8_t* packed) {
  if (colour) {
    for (int x = 0; x < width; ++x, row += 4, packed += 3) {
      // Packing in place would overwrite row[0] here before it is read.
      packed[0] = row[2];
      packed[1] = row[1];
      packed[2] = row[0];
    }
  } else {
    for (int x = 0; x < width; ++x, row += 4) *packed++ = row[0];
  }
}

}  // namespace formats

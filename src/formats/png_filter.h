#pragma once
// PNG's row filters (filter method 0) on 8-bit samples, and the choice among
// them that libpng makes by default: the filter whose bytes, read as signed,
// have the least sum of magnitudes, the first of them on a tie. The same
// choice as libpng's keeps the files as small as libpng's own; it is made
// here in one pass over the row for all five filters, not five.

#include <cstddef>
#include <cstdint>

namespace formats {

enum class TPngFilter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// `row` and `prior` (the row above; zeros above the first row) are `bytes`
// long; `pixelBytes` is 1 for grey, 3 for red, green, blue.
TPngFilter ChoosePngFilter(const std::uint8_t* row, const std::uint8_t* prior, std::size_t bytes,
                           int pixelBytes);

// Bytes begin to end of the row filtered, into out[0] to out[end - begin - 1],
// so that a long row can go through a small buffer. In the file the filter's
// type byte comes before the row's first byte.
void FilterPngRow(TPngFilter filter, const std::uint8_t* row, const std::uint8_t* prior,
                  std::size_t begin, std::size_t end, int pixelBytes, std::uint8_t* out);

}  // namespace formats

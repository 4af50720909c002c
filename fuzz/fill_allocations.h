#pragma once
// Every block that operator new hands out is filled with a chosen byte, so
// that two decodes of one input under different fills show any pixel the
// reader left unwritten: such a pixel would be memory that was not in the file.

#include <cstdint>

namespace fuzzing {

void SetAllocationFill(std::uint8_t fill);

}  // namespace fuzzing

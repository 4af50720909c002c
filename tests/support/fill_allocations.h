#pragma once
// Every block that malloc or operator new hands out is filled with a chosen
// byte, so that two decodes of one input under different fills show any
// pixel a reader left unwritten: such a pixel would be memory that was not
// in the file. The C libraries under the readers allocate with malloc, so
// the fill is the allocator's, not operator new's; calloc's blocks stay 0.
// Nothing is filled until the first call.

#include <cstdint>

namespace testing_support {

void SetAllocationFill(std::uint8_t fill);

}  // namespace testing_support

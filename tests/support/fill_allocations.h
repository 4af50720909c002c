#pragma once
// Every block that malloc or operator new hands out is filled with a chosen
// byte, so that two decodes of one input under different fills show any
// pixel a reader left unwritten: such a pixel would be memory that was not
// in the file. The C libraries under the readers allocate with malloc, so
// the fill is the allocator's, not operator new's; calloc's blocks stay 0.
// Nothing is filled before the first SetAllocationFill.

#include <cstdint>

namespace testing_support {

void SetAllocationFill(std::uint8_t fill);
// Blocks are handed out as the allocator has them again.
void StopAllocationFill();

}  // namespace testing_support

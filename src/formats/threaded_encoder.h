#pragma once
// An encoder on a thread of its own, fed through a small ring of rows: the
// split hands each row of both frames over in turn, and their two encoders
// then compress side by side on two cores instead of one after the other.

#include <cstddef>
#include <memory>

#include "formats/row_encoder.h"

namespace formats {

// `rowBytes`: the packed row the encoder takes. Rows too wide for a ring of
// a few of them to stay small are encoded on the caller's thread instead.
// A failure on the encoder's thread is thrown by the next WriteRow or by
// Finish; rows after it are dropped.
std::unique_ptr<TRowEncoder> OnOwnThread(std::unique_ptr<TRowEncoder> encoder,
                                         std::size_t rowBytes);

}  // namespace formats

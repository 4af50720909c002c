#pragma once
// An encoder fed through a small ring of rows that a helper of the shared
// cores (formats/cores.h) drains a few at a time: the split hands each row of
// both frames over in turn, and their two encoders then compress side by side
// on two cores instead of one after the other. When no core is free, the
// caller drains the ring itself as it fills, as if there were no ring.

#include <cstddef>
#include <memory>

#include "formats/row_encoder.h"

namespace formats {

// `rowBytes`: the packed row the encoder takes. Rows too wide for a ring of
// a few of them to stay small are encoded on the caller's thread instead.
// A failure while a helper encodes is thrown by the next WriteRow or by
// Finish; rows after it are dropped.
std::unique_ptr<TRowEncoder> OnSharedCores(std::unique_ptr<TRowEncoder> encoder,
                                           std::size_t rowBytes);

}  // namespace formats

#pragma once
// Every size the readers accept from a file is checked against these before
// anything is allocated.

#include <cstddef>
#include <cstdint>

namespace graphics::limits {

// A 32-bit frame of 2^28 pixels takes 1 GiB; two of them are what a desktop
// can still hold. Larger claims come from broken or hostile headers.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;
// The widest colour table a bitmap file may carry.
inline constexpr std::uint32_t kMaxColourTable = 256;
// Icons and metafiles are read whole; anything larger is not a real one.
inline constexpr std::uint64_t kMaxWholeFile = std::uint64_t{64} << 20;
// Info headers beyond the 124-byte V5 form are read up to this size.
inline constexpr std::uint32_t kMaxInfoHeader = 4096;

}  // namespace graphics::limits

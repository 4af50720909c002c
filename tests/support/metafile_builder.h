#pragma once
// Small icons and metafiles for fixtures, made in code like the bitmaps.

#include <cstdint>
#include <optional>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// An icon directory of the given type with one 16-byte entry per size; the
// images themselves are left out, since nothing decodes them.
Bytes BuildIcon(std::uint16_t type, const std::vector<std::uint8_t>& sizes);

// An enhanced metafile: the 88-byte header record (bounds 0,0 to 9,4), then
// `records`, then EMR_EOF. nBytes gives the true size unless `statedSize` is set.
Bytes BuildEmf(const Bytes& records = {}, std::optional<std::uint32_t> statedSize = {});

// A placeable metafile: the 22-byte header (with a wrong checksum if asked),
// METAHEADER, `records` and META_EOF. mtSize and mtMaxRecord give the true
// sizes unless `statedWords` is set; it then stands in both.
Bytes BuildPlaceableWmf(const Bytes& records = {}, bool goodChecksum = true,
                        std::optional<std::uint32_t> statedWords = {});

}  // namespace testing_support

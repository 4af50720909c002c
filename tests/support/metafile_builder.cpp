/*
 * Appends fields one after another to a byte vector, so the order of the calls is what puts each
 * field at its offset. Sizes and offsets are worked out from the inputs, and the metafile builders
 * let a caller put another size in the header to make a file that disagrees with its own length.
 */
#include "support/metafile_builder.h"

#include "graphics/le.h"
#include "support/bmp_builder.h"

namespace testing_support {

Bytes BuildIcon(std::uint16_t type, const std::vector<std::uint8_t>& sizes) {
  Bytes b;
  PutU16(b, 0);
  PutU16(b, type);
  PutU16(b, static_cast<std::uint16_t>(sizes.size()));
  // Offset just past the 6-byte header and the 16-byte entries, where an image would begin. Two
  // sizes give 38, which is also the file's length, and every entry points there.
  const std::uint32_t image = 6 + 16 * static_cast<std::uint32_t>(sizes.size());
  for (std::uint8_t size : sizes) {
    b.insert(b.end(), {size, size, 0, 0, 1, 0, 32, 0});
    PutU32(b, 40);
    PutU32(b, image);
  }
  return b;
}

Bytes BuildEmf(const Bytes& records, std::optional<std::uint32_t> statedSize) {
  const auto size = static_cast<std::uint32_t>(88 + records.size() + 20);
  Bytes b;
  PutU32(b, 1);   // EMR_HEADER
  PutU32(b, 88);  // its record size
  for (std::int32_t v : {0, 0, 9, 4, 0, 0, 100, 50}) PutU32(b, static_cast<std::uint32_t>(v));
  PutU32(b, 0x464D4520);  // " EMF"
  PutU32(b, 0x10000);
  PutU32(b, statedSize.value_or(size));
  PutU32(b, 2);
  // The fields so far take 56 bytes; the rest of the 88-byte header stays zero.
  b.resize(88, 0);
  b.insert(b.end(), records.begin(), records.end());
  PutU32(b, 14);  // EMR_EOF
  PutU32(b, 20);
  b.resize(size, 0);
  return b;
}

Bytes BuildPlaceableWmf(const Bytes& records, bool goodChecksum,
                        std::optional<std::uint32_t> statedWords) {
  Bytes b;
  PutU32(b, 0x9AC6CDD7);
  // hmf, bounding box 0,0 to 1440,720, 1440 units an inch, reserved.
  for (std::uint16_t v : {0, 0, 0, 1440, 720, 1440, 0, 0}) PutU16(b, v);
  std::uint16_t sum = 0;
  // XOR of the ten words before the checksum, so it has to run before that word is appended. For
  // this fixed header it comes to 0x55C1.
  for (std::size_t word = 0; word < 10; ++word) sum ^= graphics::le::U16(b, 2 * word);
  PutU16(b, goodChecksum ? sum : static_cast<std::uint16_t>(sum ^ 1));
  for (std::uint16_t v : {1, 9, 0x300}) PutU16(b, v);  // METAHEADER
  // Counted in 16-bit words: 9 of METAHEADER, the records and 3 of META_EOF, so 12 without
  // records.
  PutU32(b, statedWords.value_or(static_cast<std::uint32_t>(9 + records.size() / 2 + 3)));
  PutU16(b, 0);
  PutU32(b, statedWords.value_or(3));
  PutU16(b, 0);
  b.insert(b.end(), records.begin(), records.end());
  PutU32(b, 3);  // META_EOF
  PutU16(b, 0);
  return b;
}

}  // namespace testing_support

// The WebP reader's glue on any bytes: see format_rows.h for what is checked.

#include <cstddef>
#include <cstdint>

#include "format_rows.h"
#include "formats/webp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::CheckRows({data, size},
                     [](auto input) { return formats::OpenWebpRows(std::move(input)); });
  return 0;
}

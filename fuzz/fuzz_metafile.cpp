// Enhanced and placeable metafiles: the record walk must stay inside the
// bytes read, and the size a header states must never decide an allocation
// past the whole-file limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "graphics/exceptions.h"
#include "graphics/limits.h"
#include "graphics/metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  graphics::TMemoryStream stream(std::span(data, size));
  graphics::TMetafile metafile;
  try {
    metafile.LoadFromStream(stream);
  } catch (const graphics::Exception&) {
    return 0;
  }
  // Whatever was accepted came from the input and nowhere else.
  if (metafile.Bytes().size() > size || metafile.Bytes().size() > graphics::limits::kMaxWholeFile ||
      metafile.Width() < 0 || metafile.Height() < 0) {
    std::abort();
  }
  return 0;
}

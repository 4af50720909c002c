// The batch tool's list of inputs (--files-from) as a hostile file gives
// it: split into names, each name read as a --shard value and carried
// through the English words of the library's "cannot open" message, as a
// missing input of that name would be reported, on one line. The first byte
// chooses NUL or newline separation; a list of lines holding a NUL is
// refused whole.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "command_line.h"
#include "graphics/exceptions.h"
#include "messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool nul = data[0] & 1;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const char separator = nul ? '\0' : '\n';

  const auto names = cli::SplitList(bytes, nul);
  if (!names) {
    // Refused only as lines holding a NUL.
    if (nul || bytes.find('\0') == std::string::npos) std::abort();
    return 0;
  }
  std::size_t kept = 0;
  for (const std::string& name : *names) {
    if (name.empty() || name.find(separator) != std::string::npos) std::abort();
    kept += name.size();

    unsigned index = 0;
    unsigned count = 0;
    if (cli::ParseShard(name, index, count) && (count == 0 || index >= count)) std::abort();

    // The report stays one line: a name is shown as it is, or quoted when it
    // holds a control character.
    const std::string text =
        cli::MessageText(graphics::EFOpenError(name).Value(), cli::TLanguage::English);
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    if (std::any_of(text.begin(), text.end(), control)) std::abort();
    if (std::none_of(name.begin(), name.end(), control) && text != "Cannot open file " + name) {
      std::abort();
    }
  }
  // Every byte is a separator or part of exactly one name.
  std::size_t separators = 0;
  for (const char c : bytes) separators += c == separator;
  if (kept + separators != bytes.size()) std::abort();
  return 0;
}

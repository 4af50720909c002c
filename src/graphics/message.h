#pragma once
// A failure as a value: which message, what fills it, and the system's
// error behind it. Every exception of ours carries one until a front end
// prints it: the window in the design's German, the batch tool in the
// user's language.

#include <string>
#include <string_view>
#include <vector>

namespace graphics {

// A message's identity: one constant per message, declared in its domain's
// messages.h with the German text that domain's exceptions carry (for the
// picture library the design's, byte for byte). A front end's language
// file gives its own words for an id, found by the id's address.
struct TMessageId {
  const char* Name;    // the constant's name without its k, for tests
  const char* German;  // %s and %d filled in order; none for a front end's own
};

struct TMessage {
  const TMessageId* Id = nullptr;
  std::vector<std::string> Args;  // the placeholders' values, formatted
  int OsError = 0;                // errno behind the failure; 0 when none
};

// The exception being handled as a message: ours as they carry it,
// std::bad_alloc as out of memory, another std::exception as a foreign
// failure with its own text, anything else as an unknown one. Call only
// inside a catch block.
TMessage MessageOfCurrentException();

// `pattern` with its %s and %d replaced by `args` in order; a placeholder
// left without a value, and every other '%', stays as it is. A '%' inside a
// value is never read as a placeholder.
std::string FillPlaceholders(std::string_view pattern, const std::vector<std::string>& args);

// The message in the picture library's German, its OS error left out: what
// the window shows, and what the exception's Message() holds.
std::string GermanText(const TMessage& message);

}  // namespace graphics

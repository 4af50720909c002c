/*
 * Converts a caught exception into a message value and renders such values as text by filling the
 * placeholders of a pattern.
 */
#include "graphics/message.h"

#include <exception>
#include <new>

#include "graphics/exceptions.h"
#include "graphics/messages.h"

namespace graphics {

TMessage MessageOfCurrentException() {
  // Rethrows the current exception to sort it by type. The library's own class must come before
  // std::exception, its base, or its id and arguments would be lost.
  try {
    throw;
  } catch (const Exception& error) {
    return error.Value();
  } catch (const std::bad_alloc&) {
    return {&messages::kOutOfMemory, {}};
  } catch (const std::exception& error) {
    return {&messages::kForeign, {error.what()}};
  } catch (...) {
    return {&messages::kUnknown, {}};
  }
}

std::string FillPlaceholders(std::string_view pattern, const std::vector<std::string>& args) {
  std::string text;
  std::size_t next = 0;
  // Values go to `text` and are never searched again. "%s: 100% of %d" with the single value "a"
  // gives "a: 100% of %d".
  for (std::size_t at; (at = pattern.find('%')) != std::string_view::npos;) {
    text.append(pattern.substr(0, at));
    const bool placeholder =
        at + 1 < pattern.size() && (pattern[at + 1] == 's' || pattern[at + 1] == 'd');
    if (placeholder && next < args.size()) {
      text.append(args[next++]);
    } else {
      text.append(pattern.substr(at, placeholder ? 2 : 1));
    }
    pattern.remove_prefix(at + (placeholder ? 2 : 1));
  }
  return text.append(pattern);
}

std::string GermanText(const TMessage& message) {
  // A default-constructed message has no id and gives an empty text.
  if (message.Id == nullptr) return {};
  // A front end's own message has no German of the library: its name stands in.
  return FillPlaceholders(message.Id->German ? message.Id->German : message.Id->Name, message.Args);
}

}  // namespace graphics

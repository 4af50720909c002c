/*
 * Turns an output path into a type: the extension is cut from the path's last component,
 * lowercased and looked up in kOutputExtensions.
 */
#include "formats/output_type.h"

#include <cctype>
#include <string>

namespace formats {

// The result is a view into `path` and must not outlive its characters; "a/b.tar.PNG" gives "PNG",
// "a.b/c" gives nothing.
std::string_view OutputExtensionOf(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // A name ending in its dot has an empty extension, which is no extension.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  return name.substr(dot + 1);
}

TOutputType OutputTypeOf(std::string_view path) {
  const std::string_view found = OutputExtensionOf(path);
  if (found.empty()) return TOutputType::Bmp;
  std::string extension(found);
  // A negative char is outside what tolower accepts, hence the cast to unsigned first.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const TExtension& known : kOutputExtensions) {
    if (extension == known.Name) return known.Type;
  }
  return TOutputType::Unknown;
}

bool IsPairType(TOutputType type) { return type == TOutputType::Jps || type == TOutputType::Mpo; }

}  // namespace formats

#include "formats/output_type.h"

#include "graphics/file_kinds.h"

namespace formats {
std::string_view OutputExtensionOf(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // A name ending in its dot has an empty extension, which is no extension.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  return name.substr(dot + 1);
}

TOutputType OutputTypeOf(std::string_view path) {
  const std::string_view extension = OutputExtensionOf(path);
  if (extension.empty()) return TOutputType::Bmp;
  const graphics::TFileKindInfo* kind = graphics::KindOfExtension(extension);
  if (!kind || !kind->ToolWrites) return TOutputType::Unknown;
  switch (kind->Kind) {
    case graphics::TFileKind::Bitmap:
      return TOutputType::Bmp;
    case graphics::TFileKind::Png:
      return TOutputType::Png;
    case graphics::TFileKind::Jpeg:
      return TOutputType::Jpeg;
    case graphics::TFileKind::Tiff:
      return TOutputType::Tiff;
    case graphics::TFileKind::Jps:
      return TOutputType::Jps;
    case graphics::TFileKind::Mpo:
      return TOutputType::Mpo;
    default:
      return TOutputType::Unknown;
  }
}

bool IsPairType(TOutputType type) { return type == TOutputType::Jps || type == TOutputType::Mpo; }

}  // namespace formats

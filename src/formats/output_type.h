#pragma once
// What an output file's name asks to be written: the type follows the
// extension, without regard to case.

#include <array>
#include <string_view>

#include "graphics/file_kinds.h"

namespace formats {

enum class TOutputType { Bmp, Png, Jpeg, Tiff, WebP, Jps, Mpo, Mp4, Mkv, Unknown };

struct TExtension {
  std::string_view Name;
  TOutputType Type;
};

constexpr TOutputType OutputTypeOfKind(graphics::TFileKind kind) {
  switch (kind) {
    case graphics::TFileKind::Bitmap:
      return TOutputType::Bmp;
    case graphics::TFileKind::Png:
      return TOutputType::Png;
    case graphics::TFileKind::Jpeg:
      return TOutputType::Jpeg;
    case graphics::TFileKind::Tiff:
      return TOutputType::Tiff;
    case graphics::TFileKind::WebP:
      return TOutputType::WebP;
    case graphics::TFileKind::Jps:
      return TOutputType::Jps;
    case graphics::TFileKind::Mpo:
      return TOutputType::Mpo;
    case graphics::TFileKind::Mp4:
      return TOutputType::Mp4;
    case graphics::TFileKind::Matroska:
      return TOutputType::Mkv;
    default:
      return TOutputType::Unknown;
  }
}

// Every extension an output may have, in lower case: those of the file kinds
// the tool writes. Its option table offers them for --format, so its help,
// man page and completions follow.
inline constexpr auto kOutputExtensions = [] {
  constexpr std::size_t count = [] {
    std::size_t n = 0;
    for (const graphics::TFileKindInfo& kind : graphics::kFileKinds) {
      for (std::string_view extension : kind.Extensions) n += kind.ToolWrites && !extension.empty();
    }
    return n;
  }();
  std::array<TExtension, count> extensions{};
  std::size_t i = 0;
  for (const graphics::TFileKindInfo& kind : graphics::kFileKinds) {
    for (std::string_view extension : kind.Extensions) {
      if (kind.ToolWrites && !extension.empty()) {
        extensions[i++] = {extension, OutputTypeOfKind(kind.Kind)};
      }
    }
  }
  return extensions;
}();

// ".bmp" or no extension at all: Bmp; ".png"; ".jpg" and ".jpeg": Jpeg;
// ".tif" and ".tiff": Tiff; ".webp"; ".jps"; ".mpo"; ".mp4"; ".mkv"; anything else: Unknown. Only the
// last component of the path counts, so a dot in a folder's name is no
// extension, and neither is the leading dot of a hidden file.
TOutputType OutputTypeOf(std::string_view path);
// The extension OutputTypeOf judges, without its dot; empty when none.
std::string_view OutputExtensionOf(std::string_view path);

// The types that hold both frames in one file and so only name a pair.
bool IsPairType(TOutputType type);
// The films' containers, which only a film's views go into.
constexpr bool IsFilmType(TOutputType type) {
  return type == TOutputType::Mp4 || type == TOutputType::Mkv;
}

}  // namespace formats

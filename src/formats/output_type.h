#pragma once
// What an output file's name asks to be written: the type follows the
// extension, without regard to case.

#include <array>
#include <string_view>

namespace formats {

enum class TOutputType { Bmp, Png, Jpeg, Tiff, Jps, Mpo, Unknown };

struct TExtension {
  std::string_view Name;
  TOutputType Type;
};

// Every extension an output may have, in lower case. The tool's option table
// offers these for --format, so its help, man page and completions follow.
inline constexpr std::array kOutputExtensions = {
    TExtension{"bmp", TOutputType::Bmp},  TExtension{"png", TOutputType::Png},
    TExtension{"jpg", TOutputType::Jpeg}, TExtension{"jpeg", TOutputType::Jpeg},
    TExtension{"tif", TOutputType::Tiff}, TExtension{"tiff", TOutputType::Tiff},
    TExtension{"jps", TOutputType::Jps},  TExtension{"mpo", TOutputType::Mpo},
};

// ".bmp" or no extension at all: Bmp; ".png"; ".jpg" and ".jpeg": Jpeg;
// ".tif" and ".tiff": Tiff; ".jps"; ".mpo"; anything else: Unknown. Only the
// last component of the path counts, so a dot in a folder's name is no
// extension, and neither is the leading dot of a hidden file.
TOutputType OutputTypeOf(std::string_view path);

// The types that hold both frames in one file and so only name a pair.
bool IsPairType(TOutputType type);

}  // namespace formats

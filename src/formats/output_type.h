#pragma once
// What an output file's name asks to be written: the type follows the
// extension, without regard to case.

#include <string_view>

namespace formats {

enum class TOutputType { Bmp, Png, Jpeg, Tiff, Jps, Mpo, Unknown };

// ".bmp" or no extension at all: Bmp; ".png"; ".jpg" and ".jpeg": Jpeg;
// ".tif" and ".tiff": Tiff; ".jps"; ".mpo"; anything else: Unknown. Only the
// last component of the path counts, so a dot in a folder's name is no
// extension, and neither is the leading dot of a hidden file.
TOutputType OutputTypeOf(std::string_view path);
// The extension OutputTypeOf judges, without its dot; empty when none.
std::string_view OutputExtensionOf(std::string_view path);

// The types that hold both frames in one file and so only name a pair.
bool IsPairType(TOutputType type);

}  // namespace formats

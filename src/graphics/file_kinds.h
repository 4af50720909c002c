#pragma once
// Every kind of file the two front ends know, in one table: its extensions,
// its content signature and who reads and writes it. The window opens its
// four kinds by extension; the batch tool tells its inputs by content and
// its outputs by extension. Adding a format is a row here and its reader.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace graphics {

enum class TFileKind {
  Bitmap,
  Icon,
  EnhancedMetafile,
  WindowsMetafile,
  Jpeg,
  Png,
  Tiff,
  WebP,
  Jps,  // a JPEG holding a side-by-side pair
  Mpo,  // JPEGs of both views, one after the other
};

struct TFileKindInfo {
  TFileKind Kind;
  // Lower case, the usual one first; unused places are empty.
  std::array<std::string_view, 2> Extensions;
  // True when the first bytes (kSignatureBytes or fewer) are this kind's;
  // nullptr for kinds that are another's by content (JPS and MPO are JPEG).
  bool (*Signature)(std::span<const std::uint8_t> first);
  bool Window;      // one of the window's kinds, opened by its reader
  bool ToolWrites;  // an output type of the batch tool
};

// How many first bytes tell every kind apart: the EMF signature lies at 40.
inline constexpr std::size_t kSignatureBytes = 44;

std::span<const TFileKindInfo> FileKinds();

// The kind with this extension (without its dot), in any letter case.
const TFileKindInfo* KindOfExtension(std::string_view extension);

// The kind whose signature the file's first bytes carry, or nullptr.
const TFileKindInfo* KindOfContent(std::span<const std::uint8_t> first);

}  // namespace graphics

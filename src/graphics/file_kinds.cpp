#include "graphics/file_kinds.h"

#include <cctype>
#include <cstring>
#include <string>

#include "graphics/bmp_format.h"
#include "graphics/icon.h"
#include "graphics/le.h"
#include "graphics/metafile.h"

namespace graphics {
namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, std::size_t at, const char* signature,
                std::size_t length) {
  return bytes.size() >= at + length && std::memcmp(bytes.data() + at, signature, length) == 0;
}

bool IsBitmap(std::span<const std::uint8_t> first) {
  return first.size() >= 2 && le::U16(first, 0) == bmp_format::kFileType;
}
bool IsJpeg(std::span<const std::uint8_t> first) { return StartsWith(first, 0, "\xFF\xD8\xFF", 3); }
bool IsPng(std::span<const std::uint8_t> first) {
  return StartsWith(first, 0, "\x89PNG\r\n\x1A\n", 8);
}
// Classic TIFF (42) and BigTIFF (43), in either byte order.
bool IsTiff(std::span<const std::uint8_t> first) {
  return StartsWith(first, 0, "II*\0", 4) || StartsWith(first, 0, "MM\0*", 4) ||
         StartsWith(first, 0, "II+\0", 4) || StartsWith(first, 0, "MM\0+", 4);
}
bool IsWebp(std::span<const std::uint8_t> first) {
  return StartsWith(first, 0, "RIFF", 4) && StartsWith(first, 8, "WEBP", 4);
}

constexpr TFileKindInfo kKinds[] = {
    {TFileKind::Bitmap, {"bmp", ""}, &IsBitmap, true, true},
    {TFileKind::Icon, {"ico", ""}, &HasIconSignature, true, false},
    {TFileKind::EnhancedMetafile, {"emf", ""}, &HasEnhancedMetafileSignature, true, false},
    {TFileKind::WindowsMetafile, {"wmf", ""}, &HasWindowsMetafileSignature, true, false},
    {TFileKind::Jpeg, {"jpg", "jpeg"}, &IsJpeg, false, true},
    {TFileKind::Png, {"png", ""}, &IsPng, false, true},
    {TFileKind::Tiff, {"tif", "tiff"}, &IsTiff, false, true},
    {TFileKind::WebP, {"webp", ""}, &IsWebp, false, false},
    {TFileKind::Jps, {"jps", ""}, nullptr, false, true},
    {TFileKind::Mpo, {"mpo", ""}, nullptr, false, true},
};

}  // namespace

std::span<const TFileKindInfo> FileKinds() { return kKinds; }

const TFileKindInfo* KindOfExtension(std::string_view extension) {
  std::string lower(extension);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const TFileKindInfo& kind : kKinds) {
    for (std::string_view known : kind.Extensions) {
      if (!known.empty() && lower == known) return &kind;
    }
  }
  return nullptr;
}

const TFileKindInfo* KindOfContent(std::span<const std::uint8_t> first) {
  for (const TFileKindInfo& kind : kKinds) {
    if (kind.Signature && kind.Signature(first)) return &kind;
  }
  return nullptr;
}

}  // namespace graphics

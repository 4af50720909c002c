/*
 * Finds a file's kind in the kFileKinds table, either from its extension or from its first bytes.
 * The signature tests defined here are the functions that table points to, and each returns false
 * when given too few bytes.
 */
#include "graphics/file_kinds.h"

#include <cctype>
#include <cstring>
#include <string>

#include "graphics/bmp_format.h"
#include "graphics/le.h"

namespace graphics {
namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, std::size_t at, const char* signature,
                std::size_t length) {
  // The size test comes first and keeps memcmp inside the span.
  return bytes.size() >= at + length && std::memcmp(bytes.data() + at, signature, length) == 0;
}

}  // namespace

bool HasBitmapSignature(std::span<const std::uint8_t> first) {
  return first.size() >= 2 && le::U16(first, 0) == bmp_format::kFileType;
}
bool HasJpegSignature(std::span<const std::uint8_t> first) {
  return StartsWith(first, 0, "\xFF\xD8\xFF", 3);
}
bool HasPngSignature(std::span<const std::uint8_t> first) {
  return StartsWith(first, 0, "\x89PNG\r\n\x1A\n", 8);
}
// Classic TIFF (42) and BigTIFF (43), in either byte order.
bool HasTiffSignature(std::span<const std::uint8_t> first) {
  // Lengths are passed explicitly because these signatures contain a zero byte, where a string
  // function would stop.
  return StartsWith(first, 0, "II*\0", 4) || StartsWith(first, 0, "MM\0*", 4) ||
         StartsWith(first, 0, "II+\0", 4) || StartsWith(first, 0, "MM\0+", 4);
}
bool HasWebpSignature(std::span<const std::uint8_t> first) {
  return StartsWith(first, 0, "RIFF", 4) && StartsWith(first, 8, "WEBP", 4);
}

const TFileKindInfo* KindOfExtension(std::string_view extension) {
  std::string lower(extension);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const TFileKindInfo& kind : kFileKinds) {
    for (std::string_view known : kind.Extensions) {
      // Unused extension places are empty, so without this test a file with no extension would
      // match the first kind.
      if (!known.empty() && lower == known) return &kind;
    }
  }
  return nullptr;
}

const TFileKindInfo* KindOfContent(std::span<const std::uint8_t> first) {
  for (const TFileKindInfo& kind : kFileKinds) {
    // JPS and MPO have no signature function and are skipped; their files come back as Jpeg.
    if (kind.Signature && kind.Signature(first)) return &kind;
  }
  return nullptr;
}

}  // namespace graphics

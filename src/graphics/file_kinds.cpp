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

// An ISO base media file starts with a box: a 32-bit size, then its type.
// Files from cameras and encoders open with "ftyp"; older QuickTime files
// may open with the movie or its data.
bool HasMp4Signature(std::span<const std::uint8_t> first) {
  for (const char* box : {"ftyp", "moov", "mdat", "wide", "free", "skip"}) {
    if (StartsWith(first, 4, box, 4)) return true;
  }
  return false;
}
// The EBML header's ID, which Matroska and WebM share.
bool HasMatroskaSignature(std::span<const std::uint8_t> first) {
  return StartsWith(first, 0, "\x1A\x45\xDF\xA3", 4);
}
// AVI; an MPEG program stream's pack header; Flash video, Ogg, Windows
// Media (ASF), MXF, YUV4MPEG, IVF and RealMedia by their magic; a transport
// stream's sync byte at the start of its first two packets of 188 bytes, or
// after the 4-byte time before each packet of 192 (Blu-ray's .m2ts).
bool HasOtherFilmSignature(std::span<const std::uint8_t> first) {
  if (StartsWith(first, 0, "RIFF", 4) && StartsWith(first, 8, "AVI ", 4)) return true;
  if (StartsWith(first, 0, "\0\0\x01\xBA", 4)) return true;
  static constexpr std::string_view kMagics[] = {
      {"FLV\x01", 4},
      {"OggS", 4},
      {"\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8},
      {"\x06\x0E\x2B\x34\x02\x05\x01\x01", 8},
      {"YUV4MPEG2", 9},
      {"DKIF", 4},
      {".RMF", 4},
  };
  for (const std::string_view magic : kMagics) {
    if (StartsWith(first, 0, magic.data(), magic.size())) return true;
  }
  constexpr std::uint8_t kSync = 0x47;
  const auto syncsAt = [&](std::size_t at, std::size_t packet) {
    return first.size() > at + packet && first[at] == kSync && first[at + packet] == kSync;
  };
  return syncsAt(0, 188) || syncsAt(4, 192);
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

#include "formats/picture_reader.h"

#include <cstring>

#include "formats/errors.h"
#include "formats/input.h"
#include "formats/jpeg_reader.h"
#include "formats/png_reader.h"
#include "formats/tiff_reader.h"
#include "formats/webp_reader.h"

namespace formats {
namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, std::size_t at, const char* signature,
                std::size_t length) {
  return bytes.size() >= at + length && std::memcmp(bytes.data() + at, signature, length) == 0;
}

}  // namespace

std::unique_ptr<graphics::TRowSource> OpenPictureByContent(std::unique_ptr<TInput> input) {
  std::uint8_t first[kSniffBytes];
  const std::size_t got = input->ReadAt(0, first, sizeof first);
  switch (SniffFormat({first, got})) {
    case TFormat::Jpeg:
      return OpenJpegRows(std::move(input));
    case TFormat::Png:
      return OpenPngRows(std::move(input));
    case TFormat::Tiff:
      return OpenTiffRows(std::move(input));
    case TFormat::WebP:
      return OpenWebpRows(std::move(input));
    case TFormat::Unknown:
      break;
  }
  ThrowUnknownFormat();
}

TFormat SniffFormat(std::span<const std::uint8_t> first) {
  if (StartsWith(first, 0, "\xFF\xD8\xFF", 3)) return TFormat::Jpeg;
  if (StartsWith(first, 0, "\x89PNG\r\n\x1A\n", 8)) return TFormat::Png;
  // Classic TIFF (42) and BigTIFF (43), in either byte order.
  if (StartsWith(first, 0, "II*\0", 4) || StartsWith(first, 0, "MM\0*", 4) ||
      StartsWith(first, 0, "II+\0", 4) || StartsWith(first, 0, "MM\0+", 4)) {
    return TFormat::Tiff;
  }
  if (StartsWith(first, 0, "RIFF", 4) && StartsWith(first, 8, "WEBP", 4)) return TFormat::WebP;
  return TFormat::Unknown;
}

std::unique_ptr<graphics::TRowSource> OpenPictureByContent(const std::string& path) {
  return OpenPictureByContent(FileInput(path));
}

std::unique_ptr<graphics::TRowSource> OpenPictureByContent(std::span<const std::uint8_t> bytes) {
  return OpenPictureByContent(MemoryInput(bytes));
}

}  // namespace formats

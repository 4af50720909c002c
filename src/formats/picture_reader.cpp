/*
 * Opens a picture by what its first bytes say, never by its name. A path or a block of memory is
 * first wrapped as a TInput; the opening bytes are then sniffed, and the input is handed on to the
 * reader of the format found. Content of no readable format ends in ThrowUnknownFormat.
 */
#include "formats/picture_reader.h"

#include "formats/errors.h"
#include "formats/input.h"
#include "formats/jpeg_reader.h"
#include "formats/png_reader.h"
#include "formats/tiff_reader.h"
#include "formats/webp_reader.h"
#include "graphics/file_kinds.h"

namespace formats {

std::unique_ptr<graphics::TRowSource> OpenPictureByContent(std::unique_ptr<TInput> input,
                                                           TMetadata* metadata) {
  std::uint8_t first[kSniffBytes];
  const std::size_t got = input->ReadAt(0, first, sizeof first);
  // Only the `got` bytes read are sniffed: `first` is not initialised, and a short input leaves
  // its tail unset.
  switch (SniffFormat({first, got})) {
    case TFormat::Jpeg:
      return OpenJpegRows(std::move(input), kJpegMemoryLimit, metadata);
    case TFormat::Png:
      return OpenPngRows(std::move(input), metadata);
    case TFormat::Tiff:
      return OpenTiffRows(std::move(input), metadata);
    case TFormat::WebP:
      return OpenWebpRows(std::move(input), metadata);
    case TFormat::Unknown:
      break;
  }
  ThrowUnknownFormat();
}

TFormat SniffFormat(std::span<const std::uint8_t> first) {
  const graphics::TFileKindInfo* kind = graphics::KindOfContent(first);
  // No match is null, for which Bitmap stands in: it has no case below, so both a null and a real
  // bitmap come out Unknown.
  switch (kind ? kind->Kind : graphics::TFileKind::Bitmap) {
    case graphics::TFileKind::Jpeg:
      return TFormat::Jpeg;
    case graphics::TFileKind::Png:
      return TFormat::Png;
    case graphics::TFileKind::Tiff:
      return TFormat::Tiff;
    case graphics::TFileKind::WebP:
      return TFormat::WebP;
    default:
      return TFormat::Unknown;
  }
}

std::unique_ptr<graphics::TRowSource> OpenPictureByContent(const std::string& path) {
  return OpenPictureByContent(FileInput(path));
}

std::unique_ptr<graphics::TRowSource> OpenPictureByContent(std::span<const std::uint8_t> bytes) {
  return OpenPictureByContent(MemoryInput(bytes));
}

}  // namespace formats

#pragma once
// The batch tool's way into every format it reads besides the window's own:
// the content decides, never the name.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "formats/input.h"
#include "formats/metadata.h"
#include "graphics/file_kinds.h"
#include "graphics/rows.h"

namespace formats {

enum class TFormat { Jpeg, Png, Tiff, WebP, Unknown };

// How many first bytes SniffFormat needs to tell every format apart.
inline constexpr std::size_t kSniffBytes = graphics::kSignatureBytes;

// The format whose signature `first` (the file's first bytes, kSniffBytes or
// fewer) starts with.
TFormat SniffFormat(std::span<const std::uint8_t> first);

// A row source on the file's content. Failures: EFOpenError (not a readable
// regular file), EReadError (an I/O error), EInvalidGraphic (formats::
// EPictureFormat) for unknown content, a picture too large, a cut or corrupt
// file.
std::unique_ptr<graphics::TRowSource> OpenPictureByContent(const std::string& path);
// The same over bytes in memory, which must outlive the source.
std::unique_ptr<graphics::TRowSource> OpenPictureByContent(std::span<const std::uint8_t> bytes);
// The same over any input, which the source keeps. `metadata`, when given,
// receives the file's EXIF block and ICC profile (metadata.h), read with
// the headers.
std::unique_ptr<graphics::TRowSource> OpenPictureByContent(std::unique_ptr<TInput> input,
                                                           TMetadata* metadata = nullptr);

}  // namespace formats

#pragma once
// Every text the batch tool's formats show to a user, byte for byte, as the
// German the exceptions carry; the tool's language files give their words.
// In the readers' texts %s is the name of the format ("JPEG", "PNG",
// "TIFF", "WebP").

#include "graphics/message.h"

namespace formats::messages {

using graphics::TMessageId;

// The bytes are none of the formats the batch tool reads.
inline constexpr TMessageId kUnknownFormat{"UnknownFormat", "Unbekanntes Bildformat"};
// The file ends before its picture does.
inline constexpr TMessageId kTruncated{"Truncated", "%s-Datei ist unvollständig"};
// The file breaks its format's rules (a bad code, a bad checksum, a bad header).
inline constexpr TMessageId kCorrupt{"Corrupt", "%s-Datei ist beschädigt"};
// The header claims more pixels than the readers accept, or more memory than
// decoding it may take.
inline constexpr TMessageId kTooLarge{"TooLarge", "%s-Bild ist zu groß"};
// A valid file in a form the readers do not convert (a colour space, a
// sample format).
inline constexpr TMessageId kUnsupported{"Unsupported", "%s-Bildvariante wird nicht unterstützt"};

// The writers: the picture cannot be held by the type asked for.
// JPEG's frame header holds 16-bit sizes, and libjpeg stops a little short.
inline constexpr TMessageId kJpegTooLarge{
    "JpegTooLarge", "Das Bild ist für JPEG zu groß (höchstens 65500 x 65500 Pixel)"};
// WebP's bitstream holds 14-bit sizes.
inline constexpr TMessageId kWebpTooLarge{
    "WebpTooLarge", "Das Bild ist für WebP zu groß (höchstens 16383 x 16383 Pixel)"};
// Only a BMP file can be empty; every other type needs a pixel at least.
inline constexpr TMessageId kEmptyPicture{"EmptyPicture",
                                          "Ein leeres Bild kann nur als BMP gespeichert werden"};

inline constexpr const TMessageId* kAll[] = {&kUnknownFormat, &kTruncated,   &kCorrupt,
                                             &kTooLarge,      &kUnsupported, &kJpegTooLarge,
                                             &kWebpTooLarge,  &kEmptyPicture};

}  // namespace formats::messages

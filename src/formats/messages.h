#pragma once
// Every text the batch tool's formats show to a user, byte for byte: the
// German one the exception carries and its English counterpart beside it.

namespace formats::messages {

// The writers.
// JPEG's frame header holds 16-bit sizes, and libjpeg stops a little short.
inline constexpr char kJpegTooLarge[] =
    "Das Bild ist für JPEG zu groß (höchstens 65500 x 65500 Pixel)";
inline constexpr char kJpegTooLargeEnglish[] =
    "The picture is too large for JPEG (at most 65500 x 65500 pixels)";

}  // namespace formats::messages

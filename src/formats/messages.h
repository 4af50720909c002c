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
// Only a BMP file can be empty; every other type needs a pixel at least.
inline constexpr char kEmptyPicture[] = "Ein leeres Bild kann nur als BMP gespeichert werden";
inline constexpr char kEmptyPictureEnglish[] = "An empty picture can only be saved as BMP";

}  // namespace formats::messages

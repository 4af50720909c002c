#pragma once
// Every text the batch tool's formats show to a user, byte for byte: the
// German one the exception carries and its English counterpart beside it.
// In the readers' texts %s is the name of the format ("JPEG", "PNG", "TIFF",
// "WebP").

namespace formats::messages {

struct TText {
  const char* German;
  const char* English;
};

// The bytes are none of the formats the batch tool reads.
inline constexpr TText kUnknownFormat{"Unbekanntes Bildformat", "Unknown picture format"};
// The file ends before its picture does.
inline constexpr TText kTruncated{"%s-Datei ist unvollständig", "%s file is truncated"};
// The file breaks its format's rules (a bad code, a bad checksum, a bad header).
inline constexpr TText kCorrupt{"%s-Datei ist beschädigt", "%s file is corrupt"};
// The header claims more pixels than the readers accept, or more memory than
// decoding it may take.
inline constexpr TText kTooLarge{"%s-Bild ist zu groß", "%s picture is too large"};
// A valid file in a form the readers do not convert (a colour space, a
// sample format).
inline constexpr TText kUnsupported{"%s-Bildvariante wird nicht unterstützt",
                                    "%s picture variant is not supported"};

// The writers: the picture cannot be held by the type asked for.
// JPEG's frame header holds 16-bit sizes, and libjpeg stops a little short.
inline constexpr TText kJpegTooLarge{
    "Das Bild ist für JPEG zu groß (höchstens 65500 x 65500 Pixel)",
    "The picture is too large for JPEG (at most 65500 x 65500 pixels)"};
// Only a BMP file can be empty; every other type needs a pixel at least.
inline constexpr TText kEmptyPicture{"Ein leeres Bild kann nur als BMP gespeichert werden",
                                     "An empty picture can only be saved as BMP"};

inline constexpr TText kAll[] = {kUnknownFormat, kTruncated,    kCorrupt,     kTooLarge,
                                 kUnsupported,   kJpegTooLarge, kEmptyPicture};

}  // namespace formats::messages

/*
 * Holds the man pages' roff wording for kinds of files and tells by which test an input of a kind
 * is recognised. The wording is one constant table, which KindManuals hands out whole and
 * KindManualOf searches by kind. The two predicates at the end never consult that table; they go
 * by the TFileKindInfo passed in. An entry gives English first and German second, and one that
 * omits Reads or Writes leaves that field empty. Line breaks inside the raw strings are part of
 * the text, so a rewrap that put ".m2ts" at the start of a line would turn it into a roff request.
 */
#include "file_kind_manual.h"

#include <algorithm>

namespace cli {
namespace {

using graphics::TFileKind;

// Roff, as the option table's paragraphs: a line starting with "." is a
// request, "\-" a minus.
constexpr TKindManual kKindManuals[] = {
    {.Kind = TFileKind::Bitmap,
     .Name = "BMP",
     .Reads = {R"(Windows bitmaps of 1, 4, 8, 16, 24 and 32 bits a pixel: uncompressed, RLE4,
RLE8 and bit fields, with OS/2 or Windows info headers of any size, rows
stored in either order.
A file that ends early still loads; what it leaves out is black.)",
               R"(Windows-Bitmaps mit 1, 4, 8, 16, 24 und 32 Bit je Pixel: unkomprimiert, RLE4,
RLE8 und Bitfelder, mit OS/2- oder Windows-Infoheadern jeder Größe, die
Zeilen in beiden Reihenfolgen gespeichert.
Eine Datei, die zu früh endet, wird trotzdem geladen; was ihr fehlt, ist
schwarz.)"},
     .Writes = {R"(What the window's save writes, byte for byte: a 32-bit BMP with a 40-byte
info header.)",
                R"(Was das Speichern im Fenster schreibt, Byte für Byte: ein 32-Bit-BMP mit einem
Infoheader von 40 Byte.)"}},
    {.Kind = TFileKind::Icon,
     .Name = "ICO",
     .Reads = {R"(Icons: checked and accepted; they give two empty frames.)",
               R"(Symbole (Icons): geprüft und angenommen; sie ergeben zwei leere Teilbilder.)"}},
    {.Kind = TFileKind::EnhancedMetafile,
     .Name = "EMF",
     .Reads = {R"(Enhanced metafiles: checked and accepted; they give two empty frames.)",
               R"(Erweiterte Metadateien (EMF): geprüft und angenommen; sie ergeben zwei leere
Teilbilder.)"}},
    {.Kind = TFileKind::WindowsMetafile,
     .Name = "WMF",
     .Reads = {R"(Windows metafiles: checked and accepted; they give two empty frames.)",
               R"(Windows-Metadateien (WMF): geprüft und angenommen; sie ergeben zwei leere
Teilbilder.)"}},
    {.Kind = TFileKind::Jpeg,
     .Name = "JPEG",
     .Reads = {R"(Baseline and progressive; grey, or colour in any chroma subsampling; CMYK and
YCCK, Adobe's inverted form too, turned into RGB.)",
               R"(Baseline und progressiv; grau oder farbig in jeder Farbunterabtastung; CMYK
und YCCK, auch in Adobes invertierter Form, umgerechnet in RGB.)"},
     .Writes = {R"(An 8-bit grey JPEG of one component, in the quality
.B \-\-quality
sets.)",
                R"(Ein 8-Bit-Graustufen-JPEG aus einer Komponente, in der Qualität, die
.B \-\-quality
angibt.)"}},
    {.Kind = TFileKind::Png,
     .Name = "PNG",
     .Reads = {R"(Every colour type and bit depth, 16 bits a channel too; palettes with
transparency; interlaced or not.)",
               R"(Jeder Farbtyp und jede Bittiefe, auch 16 Bit je Kanal; Paletten mit
Transparenz; mit oder ohne Zeilensprung (Interlacing).)"},
     .Writes = {R"(An 8-bit grey PNG.)", R"(Ein 8-Bit-Graustufen-PNG.)"}},
    {.Kind = TFileKind::Tiff,
     .Name = "TIFF",
     .Reads = {R"(Strips and tiles; uncompressed, LZW, Deflate, PackBits or JPEG; the first
page.)",
               R"(Streifen und Kacheln; unkomprimiert, LZW, Deflate, PackBits oder JPEG; die
erste Seite.)"},
     .Writes = {R"(An 8-bit grey TIFF, Deflate with a predictor.)",
                R"(Ein 8-Bit-Graustufen-TIFF, mit Deflate und Prädiktor komprimiert.)"}},
    {.Kind = TFileKind::WebP,
     .Name = "WebP",
     .Reads = {R"(Lossy and lossless; the first frame of an animation.)",
               R"(Verlustbehaftet und verlustfrei; von einer Animation das erste Bild.)"},
     .Writes = {R"(Lossy at
.BR \-\-quality ,
or lossless with
.BR \-\-lossless ;
grey or in colour, at most 16383 pixels a side.)",
                R"(Verlustbehaftet mit
.BR \-\-quality
oder verlustfrei mit
.BR \-\-lossless ;
grau oder farbig, höchstens 16383 Pixel je Seite.)"}},
    {.Kind = TFileKind::Jps,
     .Name = "JPS",
     .Writes = {R"(A pair, with or without
.BR \-\-pair :
a stereo JPEG for crossed eyes, the right frame in the left half, with its
APP3 stereo descriptor.)",
                R"(Ein Paar, mit oder ohne
.BR \-\-pair :
ein Stereo-JPEG für den Kreuzblick, das rechte Teilbild in der linken Hälfte,
mit seinem APP3-Stereodeskriptor.)"}},
    {.Kind = TFileKind::Mpo,
     .Name = "MPO",
     .Writes = {R"(A pair, with or without
.BR \-\-pair :
a Multi-Picture file of two JPEG pictures, left then right, both marked as
disparity images.)",
                R"(Ein Paar, mit oder ohne
.BR \-\-pair :
eine Multi-Picture-Datei aus zwei JPEG-Bildern, erst das linke, dann das
rechte, beide als Disparitätsbilder gekennzeichnet.)"}},
    {.Kind = TFileKind::Mp4,
     .Name = "MP4",
     .Reads = {R"(Films in MP4, MOV and 3GP files: every codec FFmpeg decodes (H.264, HEVC,
VP9, AV1, MPEG\-2, MPEG\-4 and more); the first video stream, its colour range,
matrix and rotation honoured.)",
               R"(Filme in MP4-, MOV- und 3GP-Dateien: jeder Codec, den FFmpeg dekodiert
(H.264, HEVC, VP9, AV1, MPEG\-2, MPEG\-4 und weitere); der erste Videostrom,
sein Farbumfang, seine Matrix und Drehung beachtet.)"},
     .Writes =
         {R"(A film of each view, or one film of both in a layout: H.264 in 4:2:0 at
.BR \-\-crf ,
every audio and subtitle stream, the chapters and the metadata copied, the
timestamps kept; a pair marked as stereo for players.)",
          R"(Ein Film je Ansicht oder ein Film mit beiden in einer Anordnung: H.264 in 4:2:0 mit
.BR \-\-crf ,
alle Ton- und Untertitelströme, die Kapitel und die Metadaten kopiert, die
Zeitstempel erhalten; ein Paar für Player als Stereo gekennzeichnet.)"}},
    {.Kind = TFileKind::Matroska,
     .Name = "Matroska",
     .Reads = {R"(Films in Matroska and WebM files, as MP4.)",
               R"(Filme in Matroska- und WebM-Dateien, wie MP4.)"},
     .Writes = {R"(As MP4; with
.B \-\-lossless
FFV1 instead of H.264.)",
                R"(Wie MP4; mit
.B \-\-lossless
FFV1 statt H.264.)"}},
    {.Kind = TFileKind::OtherFilm,
     .Name = "AVI, MPEG-PS, MPEG-TS, FLV, Ogg, ASF, MXF",
     .Reads = {R"(Films in AVI files, MPEG program and transport streams (Blu-ray's .m2ts
too), Flash video, Ogg, Windows Media (ASF), MXF, YUV4MPEG, IVF and
RealMedia files, as MP4.)",
               R"(Filme in AVI-Dateien, MPEG-Programm- und Transportströmen (auch .m2ts von
Blu-ray), Flash-Video, Ogg, Windows Media (ASF), MXF, YUV4MPEG, IVF und
RealMedia, wie MP4.)"}},
};

}  // namespace

// The span borrows the constant table, which lives as long as the program, so callers may keep it
// and must not free anything. Its length follows from the array, so a new entry shows up here
// without a count to update; entries come in the order they are written above.
std::span<const TKindManual> KindManuals() { return kKindManuals; }

// The result points into the table itself, so it stays valid and two lookups of one kind give the
// same address. A non-null result does not mean that the kind is both read and written: Jps is
// found but has empty Reads, and Icon is found but has empty Writes.
const TKindManual* KindManualOf(graphics::TFileKind kind) {
  // Compares only the Kind member of each entry, front to back. The table therefore needs no
  // sorting and need not follow the enum's order, but if a kind were entered twice, the second
  // entry would never be found.
  const auto found = std::ranges::find(kKindManuals, kind, &TKindManual::Kind);
  // A failed search yields the past-the-end position, which must not be dereferenced, hence the
  // turn to nullptr. The table is a plain array, so the iterator is already a pointer and can be
  // returned as it is; a container with class iterators would need the element's address instead.
  return found == std::end(kKindManuals) ? nullptr : found;
}

// Window alone decides: a kind that has it set is told by extension even if it carries a signature
// as well.
bool ReadByExtension(const graphics::TFileKindInfo& kind) { return kind.Window; }

// Excludes whatever ReadByExtension accepts, so at most one of the two holds for a kind and a
// caller may ask them in either order.
bool ReadByContent(const graphics::TFileKindInfo& kind) {
  // With Window set the answer is false whatever the signature; with Window clear and a signature
  // present it is true; with Window clear and a null signature both predicates are false, and the
  // kind is not recognised as an input in its own right.
  return !kind.Window && kind.Signature != nullptr;
}

}  // namespace cli

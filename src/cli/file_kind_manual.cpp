/*
 * Holds a constant table of roff paragraphs, English before German, and answers how a kind of
 * input is told. The words are found by scanning the table for a kind, while the two tests ignore
 * the table and go by the flags in graphics' own record of the kind. make_option_docs brings the
 * halves together: it walks graphics::FileKinds(), lets a test decide whether a kind belongs in a
 * list, then fetches the words from here. An entry that leaves out Reads or Writes has empty text
 * there, which that tool reports as missing if the kind is listed after all. The table is
 * constexpr, so calls may come in any order.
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
};

}  // namespace

// The span and the views in its entries point at constants, so a caller may keep them for the
// whole run. The man pages take their order from graphics::FileKinds(), so moving an entry within
// the table changes no page.
std::span<const TKindManual> KindManuals() { return kKindManuals; }

// Compares the Kind of each entry from the top and stops at the first match: Png is found at the
// sixth entry. A second entry for the same kind would never be reached.
const TKindManual* KindManualOf(graphics::TFileKind kind) {
  const auto found = std::ranges::find(kKindManuals, kind, &TKindManual::Kind);
  // Without a match, find gives the pointer past the last entry, which must not be read. Callers
  // get nullptr instead, and ManKinds tests for it before it touches Reads or Writes.
  return found == std::end(kKindManuals) ? nullptr : found;
}

// Window decides alone. A kind that has a Signature as well still counts as told by its extension,
// since ReadByContent turns it away.
bool ReadByExtension(const graphics::TFileKindInfo& kind) { return kind.Window; }

// Testing Window here too keeps a kind from standing in both lists of inputs. With Window false
// and no Signature a kind is in neither list and needs no Reads text.
bool ReadByContent(const graphics::TFileKindInfo& kind) {
  return !kind.Window && kind.Signature != nullptr;
}

}  // namespace cli

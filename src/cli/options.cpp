/*
 * Builds the whole option table at compile time and hands out read-only access to it. Three arrays
 * of choice names are first derived from the tables of the picture formats and the anaglyph
 * schemes, and the rows for the layout, the scheme and the output type point at them through
 * spans. A compile-time check then ties each row's position to its enum value, which the lookup by
 * id relies on. The table and the arrays have static storage, so spans and references to them stay
 * valid for the whole run, while the name helpers build a new string on each call.
 */
#include "options.h"

#include <algorithm>
#include <iterator>

#include "formats/output_type.h"
#include "formats/pair_layout.h"
#include "frames/scheme.h"

namespace cli {
namespace {

// The names that --format offers, taken from the formats' own table so that a new extension
// becomes a choice without an edit here. The lambda is called on the spot and runs during
// compilation. The result has to be a named object with static storage and stand before kOptions,
// since the row keeps only a span to it; a temporary would be gone once the row is built. The
// row's default, "bmp", is written by hand and must remain one of these names.
constexpr auto kOutputTypes = [] {
  // The size comes from the source table, so the copy below leaves no blank entry that would be
  // offered as an empty choice.
  std::array<std::string_view, formats::kOutputExtensions.size()> names{};
  // Writes one name for each extension in the table's order, so a position here is the same
  // position in kOutputExtensions. The views copy no characters; they point at text that must live
  // as long as this array. A write past the end would not go unnoticed, because it makes the
  // constant evaluation fail to compile.
  std::ranges::transform(formats::kOutputExtensions, names.begin(),
                         [](const formats::TExtension& extension) { return extension.Name; });
  // Returned by value: the local array ends with the lambda, so a span or reference to it could
  // not be used here.
  return names;
}();

// Every scheme's name, then "auto", which tells the common three apart.
constexpr auto kSchemeNames = [] {
  // One entry more than there are named schemes, kept for the name that is added by hand. With six
  // schemes, for example, the array would have seven entries: 0 to 5 for the schemes and 6 for the
  // extra one. std::size works for a plain array as well as for a container.
  std::array<std::string_view, std::size(frames::kNamedSchemes) + 1> names{};
  // Fills all entries but the last, in the order of kNamedSchemes, so up to there an index found
  // in this array also fits the scheme table.
  std::ranges::transform(frames::kNamedSchemes, names.begin(),
                         [](const frames::TNamedScheme& scheme) { return scheme.Name; });
  // This name has no row in kNamedSchemes. Its index equals the size of that table, so code that
  // turns a choice into a scheme by position must handle it first or it would read one past the
  // end. It has to stay last: at the front it would shift each scheme's index by one.
  names.back() = "auto";
  // By now no entry is blank: the copy has filled the schemes' entries and the line above the one
  // left over.
  return names;
}();

// The names that --layout offers, derived like the output types. The row's default "sbs", its help
// lines and its manual paragraphs spell layouts out by hand, so renaming one in the formats' table
// means changing those too. The %s in the manual paragraphs stands for this list; the other two
// rows with choices, --anaglyph and --format, have the same placeholder in both languages, and a
// translation must keep it.
constexpr auto kLayouts = [] {
  // Sized by the formats' table with no extra entry, since each layout that can be chosen has a
  // row there, unlike the schemes with their additional name.
  std::array<std::string_view, formats::kPairLayouts.size()> names{};
  // Keeps the order of kPairLayouts, so the position of a name here is also the position of its
  // layout there, and the list in the man page follows that order.
  std::ranges::transform(formats::kPairLayouts, names.begin(),
                         [](const formats::TPairLayoutName& layout) { return layout.Name; });
  // Copied out into the static array, which the span in the --layout row then refers to.
  return names;
}();

// The man pages' paragraphs are roff (the German one UTF-8): "\-" is a minus that man does not turn
// into a hyphen, and a line that starts with "." is a request.
constexpr std::array<TOption, kOptionCount> kOptions = {{
    {.Id = TOptionId::Flip,
     .Long = "flip",
     .Help = {"exchange the frames in every output", "die Teilbilder in jeder Ausgabe vertauschen"},
     .Manual = R"(Exchange the frames in every output (crossed instead of parallel viewing).)",
     .ManualGerman =
         R"(Vertauscht die Teilbilder in jeder Ausgabe (Kreuzblick statt Parallelblick).)"},
    {.Id = TOptionId::Pair,
     .Long = "pair",
     .Help = {"write one picture of both frames (see --layout)",
              "ein Bild aus beiden Teilbildern (siehe --layout)"},
     .Manual = R"(Write one picture of both frames, laid out as
.B \-\-layout
says.)",
     .ManualGerman = R"(Schreibt beide Teilbilder in ein Bild, angeordnet, wie
.B \-\-layout
sagt.)"},
    {.Id = TOptionId::Layout,
     .Long = "layout",
     .Value = TValueKind::Choice,
     .ValueName = {"LAYOUT", "FORM"},
     .Choices = kLayouts,
     .Default = "sbs",
     .Help = {"how a pair shares its picture: sbs, sbs-half,\ntb or tb-half (default sbs)",
              "Anordnung eines Paars: sbs, sbs-half, tb oder\ntb-half (Vorgabe sbs)"},
     .Manual = R"(How a pair's frames share its picture, one of %s:
.B sbs
puts the left frame beside the right one, twice as wide as the input;
.B tb
puts it on top, twice as high;
.B sbs\-half
and
.B tb\-half
are the frame-compatible pairs that 3D televisions take, as large as the
input, each frame filtered to half its width or half its height (a
[1 3 3 1]/8 low-pass; an odd size gives both frames the larger half, so the
picture is one column or row larger).
A .jps pair takes every layout, with the right frame first as that format
has it and its stereo descriptor saying which; a .mpo pair has none, and
refuses the option.
Only with a pair.)",
     .ManualGerman = R"(Wie sich die Teilbilder eines Paars sein Bild teilen, eins von %s:
.B sbs
stellt das linke Teilbild neben das rechte, doppelt so breit wie die Eingabe;
.B tb
stellt es darüber, doppelt so hoch;
.B sbs\-half
und
.B tb\-half
sind die bildkompatiblen Paare, die 3D-Fernseher nehmen, so groß wie die
Eingabe, jedes Teilbild auf die halbe Breite oder halbe Höhe gefiltert (ein
[1 3 3 1]/8-Tiefpass; eine ungerade Größe gibt beiden Teilbildern die größere
Hälfte, das Bild wird also eine Spalte oder Zeile größer).
Ein .jps-Paar nimmt jede Anordnung, das rechte Teilbild zuerst, wie das Format
es hat, und sein Stereodeskriptor sagt, welche; ein .mpo-Paar hat keine und
lehnt die Option ab.
Nur mit einem Paar.)"},
    {.Id = TOptionId::Colour,
     .Long = "colour",
     .Alias = "color",
     .Help = {"recover the colour pair instead of grey frames",
              "das Farbpaar statt grauer Teilbilder zurückgewinnen"},
     .Manual = R"(Recover the full-colour pair from the anaglyph instead of grey frames,
where the build includes it.)",
     .ManualGerman = R"(Gewinnt aus dem Anaglyphenbild das farbige Paar statt grauer Teilbilder
zurück, sofern das Programm mit dieser Fähigkeit gebaut ist.)"},
    {.Id = TOptionId::Depth,
     .Long = "depth",
     .Help = {"also write the left view's disparity map (implies\n--colour)",
              "auch die Disparitätskarte der linken Ansicht\nschreiben (schließt --colour ein)"},
     .Manual = R"(Also write the left view's disparity map, as found by the colour recovery,
which the option turns on: a 16-bit grey PNG of the input's size, each value
the disparity in sixteenths of a pixel (the left view's pixel at
.I x
shows what the right view shows at
.IR x " \- " value /16),
0 where nothing could be matched (grey or too small pictures) and wherever
the disparity is not positive; occlusions take the farther surface's.
With
.B \-\-out\-dir
it is
.IB NAME \-depth.png
beside the frames; otherwise it lies beside the first output and is named after
it, as l\-depth.png after l.png; that output may then not be
.BR \- .
It is written with the frames: all appear or none.)",
     .ManualGerman = R"(Schreibt auch die Disparitätskarte der linken Ansicht, wie die
Farbrückgewinnung sie findet, die die Option einschaltet: ein graues 16-Bit-PNG
in der Größe der Eingabe, jeder Wert die Disparität in Sechzehntelpixeln (das
Pixel der linken Ansicht bei
.I x
zeigt, was die rechte bei
.IR x " \- " Wert /16
zeigt), 0, wo nichts zugeordnet werden konnte (graue oder zu kleine Bilder)
und wo die Disparität nicht positiv ist; Verdeckungen tragen die der
ferneren Fläche.
Mit
.B \-\-out\-dir
ist sie
.IB NAME \-depth.png
neben den Teilbildern; sonst liegt sie neben der ersten Ausgabe und ist nach ihr
benannt, etwa l\-depth.png nach l.png; diese Ausgabe darf dann nicht
.B \-
sein.
Sie wird mit den Teilbildern geschrieben: alle erscheinen oder keins.)"},
    {.Id = TOptionId::Anaglyph,
     .Long = "anaglyph",
     .Value = TValueKind::Choice,
     .ValueName = {"SCHEME", "SCHEMA"},
     .Choices = kSchemeNames,
     .Default = "red-cyan",
     .Help = {"the colours of the glasses, left eye first, or auto\n(default red-cyan)",
              "die Farben der Brille, linkes Auge zuerst, oder auto\n(Vorgabe red-cyan)"},
     .Manual = R"(The anaglyph's colours, the left eye's first:
%s.
A view's grey frame is a channel it holds alone: of red, green and blue the
one, and of cyan, magenta and amber the one farthest in the spectrum from the
other eye's colour (blue, blue and red), which shows the least of the other
eye's picture.
.B auto
tells red\-cyan, green\-magenta and amber\-blue apart by the channel that is
displaced against the others, the left eye's red, green or amber;
.B \-v
names the scheme found, and a picture where none stands out is taken as
red\-cyan.)",
     .ManualGerman = R"(Die Farben des Anaglyphenbilds, die des linken Auges zuerst:
%s.
Das graue Teilbild einer Ansicht ist ein Kanal, den sie allein hat: von Rot,
Grün und Blau dieser, und von Cyan, Magenta und Bernstein der im Spektrum am
weitesten von der Farbe des anderen Auges entfernte (Blau, Blau und Rot), der
am wenigsten vom Bild des anderen Auges zeigt.
.B auto
unterscheidet red\-cyan, green\-magenta und amber\-blue an dem Kanal, der
gegen die anderen verschoben ist, dem Rot, Grün oder Bernstein des linken
Auges;
.B \-v
nennt das gefundene Schema, und ein Bild, in dem keiner hervortritt, gilt als
red\-cyan.)"},
    {.Id = TOptionId::OutDir,
     .Long = "out-dir",
     .Value = TValueKind::Folder,
     .ValueName = {"DIR", "ORDNER"},
     .Help = {"write DIR/NAME-left.EXT and DIR/NAME-right.EXT\n(DIR/NAME.EXT for a pair)",
              "ORDNER/NAME-left.EXT und ORDNER/NAME-right.EXT schreiben\n"
              "(ORDNER/NAME.EXT für ein Paar)"},
     .Manual = R"(Write every output into the folder
.IR DIR ,
which must exist.)",
     .ManualGerman = R"(Schreibt jede Ausgabe in den Ordner
.IR ORDNER ,
den es schon geben muss.)"},
    {.Id = TOptionId::Base,
     .Long = "base",
     .Value = TValueKind::Folder,
     .ValueName = {"DIR", "ORDNER"},
     .Help = {"mirror each input's folders below DIR in --out-dir",
              "Ordner der Eingaben unter ORDNER nachbilden"},
     .Manual = R"(With
.BR \-\-out\-dir ,
write each output into the folders its input lies in below
.IR DIR ,
mirrored below the output folder and made as needed, so that a whole tree
converts even where folders hold files of the same name. An input outside
.I DIR
is refused before any work.)",
     .ManualGerman = R"(Mit
.B \-\-out\-dir
kommt jede Ausgabe in die Ordner, in denen ihre Eingabe unterhalb von
.I ORDNER
liegt, nachgebildet unter dem Ausgabeordner und nach Bedarf angelegt; so
lässt sich ein ganzer Verzeichnisbaum umwandeln, auch wenn mehrere Ordner
gleichnamige Dateien enthalten.
Eine Eingabe außerhalb von
.I ORDNER
wird vor jeder Arbeit abgewiesen.)"},
    {.Id = TOptionId::Format,
     .Long = "format",
     .Value = TValueKind::Choice,
     .ValueName = {"EXT", "EXT"},
     .Choices = kOutputTypes,
     .Default = "bmp",
     .Help = {"output type with --out-dir or OUTPUT - (default bmp)",
              "Ausgabetyp mit --out-dir oder AUSGABE - (Vorgabe bmp)"},
     .Manual = R"(The output type with
.B \-\-out\-dir
or an
.I OUTPUT
of
.BR \- :
%s.)",
     .ManualGerman = R"(Der Ausgabetyp mit
.B \-\-out\-dir
oder mit
.B \-
als
.IR AUSGABE :
%s.)"},
    {.Id = TOptionId::Quality,
     .Long = "quality",
     .Value = TValueKind::Text,
     .ValueName = {"Q", "Q"},
     .Help = {"JPEG and WebP quality from 1 to 100 (default 95)",
              "JPEG- und WebP-Qualität von 1 bis 100 (Vorgabe 95)"},
     .Manual = R"(The quality of JPEG and lossy WebP outputs, from 1 to 100; 95 by default.)",
     .ManualGerman =
         R"(Die Qualität von JPEG- und verlustbehafteten WebP-Ausgaben, von 1 bis 100; ohne die Option 95.)"},
    {.Id = TOptionId::Lossless,
     .Long = "lossless",
     .Help = {"write WebP outputs and films lossless",
              "WebP-Ausgaben und Filme verlustfrei schreiben"},
     .Manual = R"(Write WebP outputs lossless, every pixel as it is, instead of lossy at
.BR \-\-quality ,
which they then ignore; and films lossless: FFV1 in a
.B .mkv
file, lossless H.264 in an
.B .mp4
file (which not every player takes), instead of H.264 at
.BR \-\-crf .
Other types are not affected.)",
     .ManualGerman = R"(WebP-Ausgaben verlustfrei schreiben, jedes Pixel, wie es ist, statt
verlustbehaftet mit
.BR \-\-quality ,
das sie dann nicht beachten; und Filme verlustfrei: FFV1 in einer
.BR .mkv -Datei,
verlustfreies H.264 in einer
.BR .mp4 -Datei
(das nicht jeder Player abspielt), statt H.264 mit
.BR \-\-crf .
Andere Typen betrifft das nicht.)"},
    {.Id = TOptionId::Crf,
     .Long = "crf",
     .Value = TValueKind::Text,
     .ValueName = {"N", "N"},
     .Help = {"films' H.264 rate factor from 0 to 51, lower is\nbetter (default 18)",
              "H.264-Ratenfaktor der Filme von 0 bis 51,\nkleiner ist besser (Vorgabe 18)"},
     .Manual = R"(The constant rate factor of H.264 films, from 0 (lossless) to 51 (smallest);
18 by default, which is visually lossless. Each step of 6 about halves or
doubles the size.)",
     .ManualGerman = R"(Der konstante Ratenfaktor von H.264-Filmen, von 0 (verlustfrei) bis 51
(am kleinsten); ohne die Option 18, was sichtbar verlustfrei ist. Je 6 Stufen
halbieren oder verdoppeln etwa die Größe.)"},
    {.Id = TOptionId::Strip,
     .Long = "strip",
     .Help = {"write no EXIF data and no colour profile",
              "keine EXIF-Daten und kein Farbprofil schreiben"},
     .Manual = R"(Write none of the input's metadata.
By default its EXIF data (camera, dates; the orientation set to 1, the
thumbnail left out) and its ICC colour profile go into every output that can
hold them: JPEG, JPS, each picture of an MPO, PNG, TIFF and WebP; a profile only
where it fits the output's colour, as an RGB profile with
.BR \-\-colour .
BMP outputs carry none.)",
     .ManualGerman = R"(Nichts von den Metadaten der Eingabe schreiben.
Ohne die Option gehen ihre EXIF-Daten (Kamera, Datum; die Ausrichtung auf 1
gesetzt, das Vorschaubild weggelassen) und ihr ICC-Farbprofil in jede Ausgabe,
die sie fassen kann: JPEG, JPS, jedes Bild einer MPO, PNG, TIFF und WebP; ein Profil
nur, wo es zu den Farben der Ausgabe passt, etwa ein RGB-Profil mit
.BR \-\-colour .
BMP-Ausgaben tragen keine.)"},
    {.Id = TOptionId::Jobs,
     .Short = 'j',
     .Long = "jobs",
     .Value = TValueKind::Text,
     .ValueName = {"N", "N"},
     .Help = {"files worked on at once (default: all cores)",
              "so viele Dateien gleichzeitig (Vorgabe: alle Kerne)"},
     .Manual = R"(Work on
.I N
files at once with
.BR \-\-out\-dir ;
by default as many as the machine has cores.)",
     .ManualGerman = R"(Bearbeitet mit
.B \-\-out\-dir
.I N
Dateien gleichzeitig; ohne die Option so viele, wie der Rechner Kerne hat.)"},
    {.Id = TOptionId::Memory,
     .Long = "memory",
     .Value = TValueKind::Text,
     .ValueName = {"SIZE", "GRÖSSE"},
     .Help = {"memory the pictures held whole share, as 512M or 4G\n"
              "(default: what the machine and the limits allow)",
              "Speicher für ganz gehaltene Bilder, etwa 512M oder 4G\n"
              "(Vorgabe: was Rechner und Grenzen erlauben)"},
     .Manual = R"(The memory that the pictures held whole while they are decoded share
(progressive JPEG, interlaced PNG, WebP inputs and outputs, EXIF orientations 5 to 8,
.BR \-\-colour ):
.I SIZE
bytes, or with a suffix K, M or G (powers of 1024), as 512M or 4G.
Such an input takes what its picture needs before it is decoded and waits
while the others hold too much; one that needs more than all of it fails.
By default the least of the machine's memory, the cgroup's
.B memory.max
and the address space that
.B RLIMIT_AS
leaves, less a sixteenth.)",
     .ManualGerman = R"(Der Speicher, den sich die beim Dekodieren ganz gehaltenen Bilder teilen
(progressives JPEG, PNG mit Zeilensprung, WebP, EXIF-Ausrichtungen 5 bis 8,
.BR \-\-colour ):
.I GRÖSSE
Bytes, oder mit einer Endung K, M oder G (Potenzen von 1024), etwa 512M oder 4G.
Eine solche Eingabe nimmt sich vor dem Dekodieren, was ihr Bild braucht, und
wartet, solange die anderen zu viel halten; eine, die mehr als alles braucht,
schlägt fehl.
Ohne die Option das Kleinste aus dem Speicher des Rechners,
.B memory.max
der cgroup und dem Adressraum, den
.B RLIMIT_AS
lässt, weniger ein Sechzehntel.)"},
    {.Id = TOptionId::NoClobber,
     .Short = 'n',
     .Long = "no-clobber",
     .Help = {"skip an input whose outputs are all up to date",
              "Eingabe überspringen, wenn alle Ausgaben aktuell sind"},
     .Manual = R"(Skip an input whose outputs all exist already and none of them is older than
the input, as make(1) judges a target; one with only some of them, or with an
older one, is done again.
Together with an interrupted or failed run, this resumes it.)",
     .ManualGerman = R"(Überspringt eine Eingabe, deren Ausgaben schon alle existieren und von denen
keine älter ist als die Eingabe, so wie make(1) ein Ziel beurteilt; eine
Eingabe, von der nur ein Teil der Ausgaben existiert oder eine ältere, wird
neu bearbeitet.
So setzt derselbe Befehl einen abgebrochenen oder fehlgeschlagenen Lauf fort.)"},
    {.Id = TOptionId::FilesFrom,
     .Long = "files-from",
     .Value = TValueKind::File,
     .ValueName = {"FILE", "DATEI"},
     .Help = {"read the inputs from FILE, one a line (- for stdin)",
              "Eingaben aus DATEI lesen, eine je Zeile (- für stdin)"},
     .Manual = R"(Read further inputs from
.IR FILE ,
one name a line
.RB ( \-
for standard input); empty lines are ignored.)",
     .ManualGerman = R"(Liest weitere Eingaben aus
.IR DATEI ,
einen Namen je Zeile
.RB ( \-
für die Standardeingabe); leere Zeilen werden übergangen.)"},
    {.Id = TOptionId::Null,
     .Short = '0',
     .Long = "null",
     .Help = {"names in --files-from end with NUL, not newline",
              "Namen in --files-from enden mit NUL statt Zeilenende"},
     .Manual = R"(The names in
.B \-\-files\-from
end with a NUL byte instead of a newline, as
.B find \-print0
writes them, so that they may hold newlines.)",
     .ManualGerman = R"(Die Namen in
.B \-\-files\-from
enden mit einem NUL-Byte statt mit einem Zeilenende, wie
.B find \-print0
sie schreibt; so dürfen sie selbst Zeilenumbrüche enthalten.)"},
    {.Id = TOptionId::Shard,
     .Long = "shard",
     .Value = TValueKind::Text,
     .ValueName = {"K/N", "K/N"},
     .Help = {"take only the K-th of N parts of the inputs",
              "nur den K-ten von N Teilen der Eingaben nehmen"},
     .Manual = R"(Take only the
.IR K -th
of
.I N
parts of the inputs (1 \(<= \fIK\fR \(<= \fIN\fR): the inputs at positions
.IR K ,
.IR K + N ,
.IR K +2 N ,
\&... of the list as given.
.I N
machines or job-array tasks given the same list split it without talking to
each other.)",
     .ManualGerman = R"(Nimmt nur den
.IR K -ten
von
.I N
Teilen der Eingaben (1 \(<= \fIK\fR \(<= \fIN\fR): die Eingaben an den Stellen
.IR K ,
.IR K + N ,
.IR K +2 N ,
\&... der Liste, wie sie gegeben ist.
.I N
Rechner oder Aufgaben eines Job-Arrays mit derselben Liste teilen sie so
unter sich auf, ohne sich abzusprechen.)"},
    {.Id = TOptionId::Quiet,
     .Short = 'q',
     .Long = "quiet",
     .Excludes = "verbose",
     .Help = {"print only errors", "nur Fehler ausgeben"},
     .Manual = R"(Print only errors.)",
     .ManualGerman = R"(Gibt nur Fehler aus.)"},
    {.Id = TOptionId::Verbose,
     .Short = 'v',
     .Long = "verbose",
     .Excludes = "quiet",
     .Help = {"name each file written", "jede geschriebene Datei nennen"},
     .Manual = R"(Name each file written.)",
     .ManualGerman = R"(Nennt jede geschriebene Datei.)"},
    {.Id = TOptionId::Help,
     .Short = 'h',
     .Long = "help",
     .EndsRun = true,
     .Help = {"show this help and exit", "diese Hilfe zeigen und beenden"},
     .Manual = R"(Show a short help and exit.)",
     .ManualGerman = R"(Zeigt eine kurze Hilfe und beendet das Programm.)"},
    {.Id = TOptionId::Version,
     .Short = 'V',
     .Long = "version",
     .EndsRun = true,
     .Help = {"show the version and exit", "die Version zeigen und beenden"},
     .Manual = R"(Show the version and exit.)",
     .ManualGerman = R"(Zeigt die Version und beendet das Programm.)"},
    {.Id = TOptionId::EndOfOptions,
     .Help = {"end of the options", "Ende der Optionen"},
     .Manual = R"(End the options; every later argument is a file name.)",
     .ManualGerman = R"(Beendet die Optionen; jedes weitere Argument ist ein Dateiname.)"},
}};

// Compares each row's Id with the row's own index: Flip must be row 0, Pair row 1, and so on to
// EndOfOptions at row 23. It also catches a forgotten row. The array has a fixed length of
// kOptionCount, so with one row too few the last element is filled with zeros, its Id reads as
// Flip, and 0 does not match 23. One row too many does not compile in the first place. It has to
// be constexpr to be usable in the assertion below.
constexpr bool InIdOrder() {
  // Runs over the array's full length and not just the rows written out, which is what brings a
  // zero-filled element at the end into the check.
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    // The first mismatch decides. If the rows of --quality and --lossless changed places, index 9
    // would hold the Id with value 10 and the result would be false. The cast is needed because a
    // scoped enum does not compare with an integer.
    if (kOptions[i].Id != static_cast<TOptionId>(i)) return false;
  }
  // Reached only when every index matched, which also proves that no Id occurs twice and none is
  // absent.
  return true;
}
// Without this check a row added in the wrong place would still compile, and a lookup would
// quietly return another option's names, value kind and help. It turns that mistake into a build
// error and costs nothing at run time. A new option therefore needs its enum value and its row at
// the same position, with EndOfOptions kept last, because kOptionCount is computed from it.
static_assert(InIdOrder(), "OptionOf indexes the table by TOptionId");

}  // namespace

// A view of the static table: nothing is copied, the caller owns nothing and cannot change a row.
// The rows come in enum order, and the last is EndOfOptions, whose Long, Alias and Short are
// unset. Code that walks the rows to match or print names has to expect those empty fields.
std::span<const TOption> Options() { return kOptions; }

// A direct index instead of a search: Jobs has the value 13 and so gives row 13. There is no range
// check, so the id must be one of the enumerators; a number cast to TOptionId that is 24 or more
// would read outside the array. The reference stays valid for the whole run and may be kept.
const TOption& OptionOf(TOptionId id) { return kOptions[static_cast<std::size_t>(id)]; }

// Adds the dash that the table leaves out. An empty result means that the option has no short
// form, so callers must test for it before printing or comparing; --flip, for instance, gives an
// empty string and --jobs gives "-j".
std::string ShortName(const TOption& option) {
  // The braces matter: they make a string of the two characters listed. With parentheses the same
  // arguments would mean a count and a character, and '-' converted to a number, 45 in ASCII,
  // would give forty-five times the letter. Testing for '\0' first keeps an option without a short
  // form from yielding a dash followed by a NUL.
  return option.Short == '\0' ? std::string() : std::string{'-', option.Short};
}

// Has no test for an empty name, on purpose of the table's last row: EndOfOptions sets no Long, so
// the two dashes alone come out, which is exactly how it is typed. The result is therefore never
// empty, unlike that of the other two helpers. The view is turned into a string first because a
// literal and a string_view cannot be joined with +.
std::string LongName(const TOption& option) { return "--" + std::string(option.Long); }

// Needs the test that LongName does without: an option with no alias would otherwise come out as
// "--" and be mistaken for the end of the options. In the table only --colour sets an alias, so
// each other row gives an empty string here.
std::string AliasName(const TOption& option) {
  // For --colour the alias "color" becomes "--color". The empty case is written as std::string()
  // so that both branches have the same type.
  return option.Alias.empty() ? std::string() : "--" + std::string(option.Alias);
}

}  // namespace cli

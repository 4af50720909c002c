#include "options.h"

#include <algorithm>

#include "formats/output_type.h"
#include "formats/pair_layout.h"

namespace cli {
namespace {

constexpr auto kOutputTypes = [] {
  std::array<std::string_view, formats::kOutputExtensions.size()> names{};
  std::ranges::transform(formats::kOutputExtensions, names.begin(),
                         [](const formats::TExtension& extension) { return extension.Name; });
  return names;
}();

constexpr auto kLayouts = [] {
  std::array<std::string_view, formats::kPairLayouts.size()> names{};
  std::ranges::transform(formats::kPairLayouts, names.begin(),
                         [](const formats::TPairLayoutName& layout) { return layout.Name; });
  return names;
}();

// The man page's paragraphs are roff: "\-" is a minus that man does not turn
// into a hyphen, and a line that starts with "." is a request.
constexpr std::array<TOption, kOptionCount> kOptions = {{
    {.Id = TOptionId::Flip,
     .Long = "flip",
     .Help = {"exchange the frames in every output", "die Teilbilder in jeder Ausgabe vertauschen"},
     .Manual = R"(Exchange the frames in every output (crossed instead of parallel viewing).)"},
    {.Id = TOptionId::Pair,
     .Long = "pair",
     .Help = {"write one picture of both frames (see --layout)",
              "ein Bild aus beiden Teilbildern (siehe --layout)"},
     .Manual = R"(Write one picture of both frames, laid out as
.B \-\-layout
says.)"},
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
Only with a pair.)"},
    {.Id = TOptionId::Colour,
     .Long = "colour",
     .Alias = "color",
     .Help = {"recover the colour pair instead of grey frames",
              "das Farbpaar statt grauer Teilbilder zurückgewinnen"},
     .Manual = R"(Recover the full-colour pair from the anaglyph instead of grey frames,
where the build includes it.)"},
    {.Id = TOptionId::OutDir,
     .Long = "out-dir",
     .Value = TValueKind::Folder,
     .ValueName = {"DIR", "ORDNER"},
     .Help = {"write DIR/NAME-left.EXT and DIR/NAME-right.EXT\n(DIR/NAME.EXT for a pair)",
              "ORDNER/NAME-left.EXT und ORDNER/NAME-right.EXT schreiben\n"
              "(ORDNER/NAME.EXT für ein Paar)"},
     .Manual = R"(Write every output into the folder
.IR DIR ,
which must exist.)"},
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
is refused before any work.)"},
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
%s.)"},
    {.Id = TOptionId::Quality,
     .Long = "quality",
     .Value = TValueKind::Text,
     .ValueName = {"Q", "Q"},
     .Help = {"JPEG quality from 1 to 100 (default 95)",
              "JPEG-Qualität von 1 bis 100 (Vorgabe 95)"},
     .Manual = R"(The quality of JPEG outputs, from 1 to 100; 95 by default.)"},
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
by default as many as the machine has cores.)"},
    {.Id = TOptionId::Memory,
     .Long = "memory",
     .Value = TValueKind::Text,
     .ValueName = {"SIZE", "GRÖSSE"},
     .Help = {"memory the pictures held whole share, as 512M or 4G\n"
              "(default: what the machine and the limits allow)",
              "Speicher für ganz gehaltene Bilder, etwa 512M oder 4G\n"
              "(Vorgabe: was Rechner und Grenzen erlauben)"},
     .Manual = R"(The memory that the pictures held whole while they are decoded share
(progressive JPEG, interlaced PNG, WebP, EXIF orientations 5 to 8,
.BR \-\-colour ):
.I SIZE
bytes, or with a suffix K, M or G (powers of 1024), as 512M or 4G.
Such an input takes what its picture needs before it is decoded and waits
while the others hold too much; one that needs more than all of it fails.
By default the least of the machine's memory, the cgroup's
.B memory.max
and the address space that
.B RLIMIT_AS
leaves, less a sixteenth.)"},
    {.Id = TOptionId::NoClobber,
     .Short = 'n',
     .Long = "no-clobber",
     .Help = {"skip an input whose outputs are all up to date",
              "Eingabe überspringen, wenn alle Ausgaben aktuell sind"},
     .Manual = R"(Skip an input whose outputs all exist already and none of them is older than
the input, as make(1) judges a target; one with only some of them, or with an
older one, is done again.
Together with an interrupted or failed run, this resumes it.)"},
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
for standard input); empty lines are ignored.)"},
    {.Id = TOptionId::Null,
     .Short = '0',
     .Long = "null",
     .Help = {"names in --files-from end with NUL, not newline",
              "Namen in --files-from enden mit NUL statt Zeilenende"},
     .Manual = R"(The names in
.B \-\-files\-from
end with a NUL byte instead of a newline, as
.B find \-print0
writes them, so that they may hold newlines.)"},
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
each other.)"},
    {.Id = TOptionId::Quiet,
     .Short = 'q',
     .Long = "quiet",
     .Excludes = "verbose",
     .Help = {"print only errors", "nur Fehler ausgeben"},
     .Manual = R"(Print only errors.)"},
    {.Id = TOptionId::Verbose,
     .Short = 'v',
     .Long = "verbose",
     .Excludes = "quiet",
     .Help = {"name each file written", "jede geschriebene Datei nennen"},
     .Manual = R"(Name each file written.)"},
    {.Id = TOptionId::Help,
     .Short = 'h',
     .Long = "help",
     .EndsRun = true,
     .Help = {"show this help and exit", "diese Hilfe zeigen und beenden"},
     .Manual = R"(Show a short help and exit.)"},
    {.Id = TOptionId::Version,
     .Short = 'V',
     .Long = "version",
     .EndsRun = true,
     .Help = {"show the version and exit", "die Version zeigen und beenden"},
     .Manual = R"(Show the version and exit.)"},
    {.Id = TOptionId::EndOfOptions,
     .Help = {"end of the options", "Ende der Optionen"},
     .Manual = R"(End the options; every later argument is a file name.)"},
}};

constexpr bool InIdOrder() {
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    if (kOptions[i].Id != static_cast<TOptionId>(i)) return false;
  }
  return true;
}
static_assert(InIdOrder(), "OptionOf indexes the table by TOptionId");

}  // namespace

std::span<const TOption> Options() { return kOptions; }

const TOption& OptionOf(TOptionId id) { return kOptions[static_cast<std::size_t>(id)]; }

std::string ShortName(const TOption& option) {
  return option.Short == '\0' ? std::string() : std::string{'-', option.Short};
}

std::string LongName(const TOption& option) { return "--" + std::string(option.Long); }

std::string AliasName(const TOption& option) {
  return option.Alias.empty() ? std::string() : "--" + std::string(option.Alias);
}

}  // namespace cli

// The option table and what is made from it: --help in both languages and
// the two shell completions the build writes (the man pages: man_page_test).

#include "options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "doc_text.h"
#include "formats/output_type.h"
#include "help.h"

namespace {

using cli::TLanguage;
using cli::TOption;
using cli::TOptionId;
using cli::TValueKind;
using doc_testing::Between;
using doc_testing::HasName;
using doc_testing::LinesOf;
using doc_testing::NamesOf;
using doc_testing::ReadFile;
using doc_testing::TypedOptions;

// The help as the tool printed it before it was made from the table; in
// German the lines of --pair and --files-from are shorter, to fit 80 columns.
constexpr char kEnglishHelp[] =
    "Usage: stereo-split [OPTIONS] INPUT LEFT RIGHT\n"
    "       stereo-split [OPTIONS] --pair INPUT OUTPUT\n"
    "       stereo-split [OPTIONS] --out-dir DIR [INPUT...]\n"
    "\n"
    "Splits anaglyph pictures and films into two grey frames, one for each eye: by\n"
    "default red/cyan, the left one from the red channel, the right one from the\n"
    "blue channel (see --anaglyph for the others). The type of each output\n"
    "follows its extension: .bmp or none, .png, .jpg, .tif, .webp; .jps and .mpo\n"
    "hold a pair; .mp4 and .mkv are films. INPUT - reads standard input; OUTPUT -\n"
    "with --pair writes standard output.\n"
    "\n"
    "Options:\n"
    "      --flip            exchange the frames in every output\n"
    "      --pair            write one picture of both frames (see --layout)\n"
    "      --layout LAYOUT   how a pair shares its picture: sbs, sbs-half,\n"
    "                        tb or tb-half (default sbs)\n"
    "      --colour, --color recover the colour pair instead of grey frames\n"
    "      --depth           also write the left view's disparity map (implies\n"
    "                        --colour)\n"
    "      --anaglyph SCHEME the colours of the glasses, left eye first, or auto\n"
    "                        (default red-cyan)\n"
    "      --out-dir DIR     write DIR/NAME-left.EXT and DIR/NAME-right.EXT\n"
    "                        (DIR/NAME.EXT for a pair)\n"
    "      --base DIR        mirror each input's folders below DIR in --out-dir\n"
    "      --format EXT      output type with --out-dir or OUTPUT - (default bmp)\n"
    "      --quality Q       JPEG and WebP quality from 1 to 100 (default 95)\n"
    "      --lossless        write WebP outputs and films lossless\n"
    "      --crf N           films' H.264 rate factor from 0 to 51, lower is\n"
    "                        better (default 18)\n"
    "      --strip           write no EXIF data and no colour profile\n"
    "  -j, --jobs N          files worked on at once (default: all cores)\n"
    "      --memory SIZE     memory the pictures held whole share, as 512M or 4G\n"
    "                        (default: what the machine and the limits allow)\n"
    "  -n, --no-clobber      skip an input whose outputs are all up to date\n"
    "      --files-from FILE read the inputs from FILE, one a line (- for stdin)\n"
    "  -0, --null            names in --files-from end with NUL, not newline\n"
    "      --shard K/N       take only the K-th of N parts of the inputs\n"
    "  -q, --quiet           print only errors\n"
    "  -v, --verbose         name each file written\n"
    "  -h, --help            show this help and exit\n"
    "  -V, --version         show the version and exit\n"
    "      --                end of the options\n"
    "\n"
    "Exit status: 0 every input written or skipped, 1 some input failed,\n"
    "2 a wrong command line or a clash of names (nothing written), 128 + N after\n"
    "signal N (nothing half written).\n";

// The text is compared byte for byte as UTF-8, so a word changed in the table has to be changed
// here too. The alignment counts columns, not bytes: GRÖSSE fills six columns with seven bytes and
// is followed by three spaces, so its description starts at column 24 (counting from 0), like the
// others.
constexpr char kGermanHelp[] =
    "Aufruf: stereo-split [OPTIONEN] EINGABE LINKS RECHTS\n"
    "        stereo-split [OPTIONEN] --pair EINGABE AUSGABE\n"
    "        stereo-split [OPTIONEN] --out-dir ORDNER [EINGABE...]\n"
    "\n"
    "Zerlegt Anaglyphenbilder und -filme in zwei graue Teilbilder, eins je Auge:\n"
    "ohne Angabe Rot-Cyan, das linke aus dem Rotkanal, das rechte aus dem\n"
    "Blaukanal (die anderen unter --anaglyph). Der Typ jeder Ausgabe folgt ihrer\n"
    "Endung: .bmp oder keine, .png, .jpg, .tif, .webp; .jps und .mpo enthalten ein\n"
    "Paar; .mp4 und .mkv sind Filme.\n"
    "EINGABE - liest die Standardeingabe; AUSGABE - mit --pair schreibt die\n"
    "Standardausgabe.\n"
    "\n"
    "Optionen:\n"
    "      --flip            die Teilbilder in jeder Ausgabe vertauschen\n"
    "      --pair            ein Bild aus beiden Teilbildern (siehe --layout)\n"
    "      --layout FORM     Anordnung eines Paars: sbs, sbs-half, tb oder\n"
    "                        tb-half (Vorgabe sbs)\n"
    "      --colour, --color das Farbpaar statt grauer Teilbilder zurückgewinnen\n"
    "      --depth           auch die Disparitätskarte der linken Ansicht\n"
    "                        schreiben (schließt --colour ein)\n"
    "      --anaglyph SCHEMA die Farben der Brille, linkes Auge zuerst, oder auto\n"
    "                        (Vorgabe red-cyan)\n"
    "      --out-dir ORDNER  ORDNER/NAME-left.EXT und ORDNER/NAME-right.EXT schreiben\n"
    "                        (ORDNER/NAME.EXT für ein Paar)\n"
    "      --base ORDNER     Ordner der Eingaben unter ORDNER nachbilden\n"
    "      --format EXT      Ausgabetyp mit --out-dir oder AUSGABE - (Vorgabe bmp)\n"
    "      --quality Q       JPEG- und WebP-Qualität von 1 bis 100 (Vorgabe 95)\n"
    "      --lossless        WebP-Ausgaben und Filme verlustfrei schreiben\n"
    "      --crf N           H.264-Ratenfaktor der Filme von 0 bis 51,\n"
    "                        kleiner ist besser (Vorgabe 18)\n"
    "      --strip           keine EXIF-Daten und kein Farbprofil schreiben\n"
    "  -j, --jobs N          so viele Dateien gleichzeitig (Vorgabe: alle Kerne)\n"
    "      --memory GRÖSSE   Speicher für ganz gehaltene Bilder, etwa 512M oder 4G\n"
    "                        (Vorgabe: was Rechner und Grenzen erlauben)\n"
    "  -n, --no-clobber      Eingabe überspringen, wenn alle Ausgaben aktuell sind\n"
    "      --files-from DATEI Eingaben aus DATEI lesen, eine je Zeile (- für stdin)\n"
    "  -0, --null            Namen in --files-from enden mit NUL statt Zeilenende\n"
    "      --shard K/N       nur den K-ten von N Teilen der Eingaben nehmen\n"
    "  -q, --quiet           nur Fehler ausgeben\n"
    "  -v, --verbose         jede geschriebene Datei nennen\n"
    "  -h, --help            diese Hilfe zeigen und beenden\n"
    "  -V, --version         die Version zeigen und beenden\n"
    "      --                Ende der Optionen\n"
    "\n"
    "Rückgabewert: 0 jede Eingabe geschrieben oder übersprungen, 1 eine Eingabe\n"
    "fehlgeschlagen, 2 falsche Befehlszeile oder Namenskonflikt (nichts\n"
    "geschrieben), 128 + N nach Signal N (nichts halb geschrieben).\n";

// One language's run of the help tests. Both tests of HelpTest run once for each case.
struct HelpCase {
  const char* Name;
  TLanguage Language;
  // The whole help, down to its last newline.
  const char* Expected;
};

// GoogleTest finds this overload through the argument's type. Without it, a failing case would be
// shown as the raw bytes of the struct.
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.Name; }

// Columns on a terminal: UTF-8 continuation bytes take none.
std::size_t Columns(const std::string& line) {
  // A continuation byte has 10 as its top two bits, so masking with 0xC0 leaves 0x80. For "ü", the
  // bytes 0xC3 0xBC, the first gives 0xC0 and adds 1, the second gives 0x80 and adds 0. Each code
  // point thus counts as one column, which fits the letters used in the help.
  std::size_t columns = 0;
  for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

class HelpTest : public testing::TestWithParam<HelpCase> {};

// The entire text is compared, so the order of the options, the line breaks and the padding are
// fixed along with the wording.
TEST_P(HelpTest, TableGivesTheHelpLineForLine) {
  EXPECT_EQ(cli::HelpText(GetParam().Language), GetParam().Expected);
}

// Eighty columns still pass. The German --out-dir line takes exactly that: 24 up to the
// description, then 20 + 5 + 21 + 10 for its words, so one more letter in it fails.
TEST_P(HelpTest, EveryLineFitsEightyColumns) {
  for (const std::string& line : LinesOf(cli::HelpText(GetParam().Language))) {
    EXPECT_LE(Columns(line), 80u) << line;
  }
}

// The lambda's result becomes the end of the test's name, as in
// Languages/HelpTest.EveryLineFitsEightyColumns/German, so Name may hold just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Languages, HelpTest,
                         testing::Values(HelpCase{"English", TLanguage::English, kEnglishHelp},
                                         HelpCase{"German", TLanguage::German, kGermanHelp}),
                         [](const auto& info) { return info.param.Name; });

// One set collects the names of all options, short and long alike, and insert reports false in
// second for a name already there. This catches a clash between two options as well as a name
// listed twice by one.
TEST(OptionTableTest, NoNameIsTakenTwice) {
  std::set<std::string> seen;
  for (const TOption* option : TypedOptions()) {
    for (const std::string& name : NamesOf(*option)) {
      EXPECT_TRUE(seen.insert(name).second) << name;
    }
  }
}

// The texts are plain fields of the table, and one left empty would still compile. The failure
// messages carry the option's long name, since the loop alone would not show which entry is meant.
TEST(OptionTableTest, EveryEntryIsCompleteInBothLanguages) {
  for (const TOption& option : cli::Options()) {
    const std::string name = cli::LongName(option);
    EXPECT_FALSE(option.Help.English.empty()) << name;
    EXPECT_FALSE(option.Help.German.empty()) << name;
    // Both sides ask whether a newline is there at all, so one line in each language passes, and
    // so do two in one and three in the other. What fails is a single line against several.
    EXPECT_EQ(option.Help.English.find('\n') == std::string_view::npos,
              option.Help.German.find('\n') == std::string_view::npos)
        << name << ": one language's help has a further line, the other's not";
    EXPECT_FALSE(option.Manual.empty()) << name;
    EXPECT_FALSE(option.ManualGerman.empty()) << name;
    EXPECT_NE(option.Manual, option.ManualGerman) << name << ": the German paragraph is English";
    // An option has a value name exactly when it takes a value: a missing name fails for an option
    // with a value, and a leftover one for a plain switch.
    const bool takesValue = option.Value != TValueKind::None;
    EXPECT_EQ(!option.ValueName.English.empty(), takesValue) << name;
    EXPECT_EQ(!option.ValueName.German.empty(), takesValue) << name;
  }
}

// Three things must agree for each option: its kind is Choice, its list of choices is filled, and
// its manual paragraph holds "%s" in both languages. An option that becomes a choice, or stops
// being one, needs all of them changed together.
TEST(OptionTableTest, ChoicesAreListedInTheManPagesAndIncludeTheDefault) {
  for (const TOption& option : cli::Options()) {
    const std::string name = cli::LongName(option);
    const bool choice = option.Value == TValueKind::Choice;
    EXPECT_EQ(!option.Choices.empty(), choice) << name;
    for (const TLanguage language : {TLanguage::English, TLanguage::German}) {
      EXPECT_EQ(option.ManualIn(language).find("%s") != std::string_view::npos, choice) << name;
    }
    // The search runs over Choices, so a default outside the list fails, and so does a default on
    // an option without choices, where the search ends at once. A numeric default such as the 95
    // of --quality therefore belongs in the help text, not in this field.
    if (!option.Default.empty()) {
      EXPECT_NE(std::find(option.Choices.begin(), option.Choices.end(), option.Default),
                option.Choices.end())
          << name;
    }
  }
}

// -q excludes -v, so -v must exclude -q: zsh offers neither after the other.
TEST(OptionTableTest, ExclusionsNameAnOptionThatExcludesBack) {
  // Excludes holds one long name, spelled as in the other entry's Long, and an empty one means no
  // exclusion. Because the pair must name each other, a third option cannot join by pointing at
  // one of the two.
  for (const TOption& option : cli::Options()) {
    if (option.Excludes.empty()) continue;
    // Options() is called anew for begin, for end and for the comparison, so it has to give the
    // same table each time for these iterators to belong together.
    const auto other =
        std::find_if(cli::Options().begin(), cli::Options().end(),
                     [&](const TOption& candidate) { return candidate.Long == option.Excludes; });
    // This has to be an ASSERT: it leaves the test when no option has that name, before the next
    // line would dereference the end iterator.
    ASSERT_NE(other, cli::Options().end()) << option.Excludes;
    EXPECT_EQ(other->Excludes, option.Long);
  }
}

// The German page calls --out-dir's value ORDNER, as --help does: a German
// paragraph naming DIR was copied, not translated.
TEST(OptionTableTest, ManParagraphsNameTheValueInTheirLanguage) {
  for (const TOption* option : TypedOptions()) {
    const std::string english(option->ValueName.English), german(option->ValueName.German);
    // Names that are the same in both languages, such as N or EXT, cannot show whether a paragraph
    // was translated. Switches go here as well, with two empty names, so no empty name is searched
    // for below.
    if (english == german) continue;
    const std::string name = cli::LongName(*option);
    // A paragraph need not mention its value, but both languages must do the same: if the English
    // one of --files-from says FILE, the German one must say DATEI, and if it does not, the German
    // one must not either.
    EXPECT_EQ(HasName(std::string(option->ManualGerman), german),
              HasName(std::string(option->Manual), english))
        << name;
    // This also catches a paragraph that was translated in part and has both names, which the
    // comparison above would accept.
    EXPECT_FALSE(HasName(std::string(option->ManualGerman), english)) << name;
  }
}

// The choices of --format and the table of output extensions are kept in two places, and this ties
// them together. A new output type has to be entered in both.
TEST(OptionTableTest, FormatOffersEveryOutputTypeTheToolWrites) {
  const TOption& format = cli::OptionOf(TOptionId::Format);
  std::vector<std::string> offered(format.Choices.begin(), format.Choices.end());
  std::vector<std::string> known;
  for (const formats::TExtension& extension : formats::kOutputExtensions) {
    known.emplace_back(extension.Name);
  }
  // Comparing vectors makes the order count too: the choices must stand in the same sequence as
  // kOutputExtensions.
  EXPECT_EQ(offered, known);
  for (const std::string& choice : offered) {
    // OutputTypeOf takes a file name, so "x." is put before the choice: bmp is looked up as x.bmp.
    // Each choice must lead to a type the program knows.
    EXPECT_NE(formats::OutputTypeOf("x." + choice), formats::TOutputType::Unknown) << choice;
  }
}

// ---- What the build wrote from the table -----------------------------------

TEST(GeneratedDocsTest, HelpNamesEveryOptionInBothLanguages) {
  // The expected names come from the table rather than from the fixed help texts above, so an
  // option added to the table is looked for here without a change to this test.
  for (const TLanguage language : {TLanguage::English, TLanguage::German}) {
    const std::string help = cli::HelpText(language);
    for (const TOption* option : TypedOptions()) {
      for (const std::string& name : NamesOf(*option)) EXPECT_TRUE(HasName(help, name)) << name;
    }
  }
}

TEST(GeneratedDocsTest, BashOffersEveryOptionAndEveryChoice) {
  // The path is a macro set at compile time, and the script is read as text, not run by bash.
  const std::string bash = ReadFile(STEREO_BASH_COMPLETION);
  // Both markers are spelled as the script has them, and they bound the word list offered after a
  // dash. If the spacing or quoting there changes, they must change as well.
  const std::string offered = Between(bash, "if [[ $cur == -* ]]", "' -- \"$cur\"");
  for (const TOption* option : TypedOptions()) {
    for (const std::string& name : NamesOf(*option)) EXPECT_TRUE(HasName(offered, name)) << name;
    for (const std::string_view choice : option->Choices) {
      // The search is narrowed to the option's own case arm, from its long name with ")" to the
      // next ";;", so a choice listed for another option does not count. The long name must come
      // directly before the parenthesis, last if the arm has several patterns.
      const std::string arm = Between(bash, cli::LongName(*option) + ")", ";;");
      EXPECT_TRUE(HasName(arm, std::string(choice))) << choice;
    }
  }
}

// zsh takes a value after "=" or as the next word for "--name=", in the same
// word or the next for "-n+".
TEST(GeneratedDocsTest, ZshHasASpecForEveryOptionAndEveryChoice) {
  // The loop builds each name as the completion has to spell it, so the sign after a name also
  // shows whether zsh is told of a value.
  const std::string zsh = ReadFile(STEREO_ZSH_COMPLETION);
  for (const TOption* option : TypedOptions()) {
    for (const std::string& name : NamesOf(*option)) {
      const bool takesValue = option->Value != TValueKind::None;
      // With a value, --jobs becomes "--jobs=" and -j becomes "-j+"; a switch such as --flip stays
      // as it is.
      const std::string typed = takesValue ? name + (name.starts_with("--") ? "=" : "+") : name;
      // In a zsh spec "[" opens the description after a name, while "," and "}" follow a name
      // inside a brace list such as {-j+,--jobs=}.
      EXPECT_TRUE(HasName(zsh, typed, "[,}")) << typed;
    }
    for (const std::string_view choice : option->Choices) {
      // The excerpt ends at the newline, so a spec has to stay on one line with its choices. The
      // colon in ":(" keeps a parenthesis inside the description from being taken for the start of
      // the list.
      const std::string spec = Between(zsh, cli::LongName(*option) + "=[", "\n");
      EXPECT_TRUE(HasName(Between(spec, ":(", ")"), std::string(choice))) << choice;
    }
  }
}

}  // namespace

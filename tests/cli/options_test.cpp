// The option table and what is made from it: --help in both languages, the
// man page and the two shell completions the build writes.

#include "options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/output_type.h"
#include "help.h"

namespace {

using cli::TLanguage;
using cli::TOption;
using cli::TOptionId;
using cli::TValueKind;

// The help as the tool printed it before it was made from the table; in
// German the lines of --pair and --files-from are shorter, to fit 80 columns.
constexpr char kEnglishHelp[] =
    "Usage: stereo-split [OPTIONS] INPUT LEFT RIGHT\n"
    "       stereo-split [OPTIONS] --pair INPUT OUTPUT\n"
    "       stereo-split [OPTIONS] --out-dir DIR [INPUT...]\n"
    "\n"
    "Splits red/cyan anaglyph pictures into two grey frames: the left one from the\n"
    "red channel, the right one from the blue channel. The type of each output\n"
    "follows its extension: .bmp or none, .png, .jpg, .tif; .jps and .mpo hold a\n"
    "pair. INPUT - reads standard input; OUTPUT - with --pair writes standard output.\n"
    "\n"
    "Options:\n"
    "      --flip            exchange the frames in every output\n"
    "      --pair            write one picture of both frames (see --layout)\n"
    "      --layout LAYOUT   how a pair shares its picture: sbs, sbs-half,\n"
    "                        tb or tb-half (default sbs)\n"
    "      --colour, --color recover the colour pair instead of grey frames\n"
    "      --out-dir DIR     write DIR/NAME-left.EXT and DIR/NAME-right.EXT\n"
    "                        (DIR/NAME.EXT for a pair)\n"
    "      --base DIR        mirror each input's folders below DIR in --out-dir\n"
    "      --format EXT      output type with --out-dir or OUTPUT - (default bmp)\n"
    "      --quality Q       JPEG quality from 1 to 100 (default 95)\n"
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

constexpr char kGermanHelp[] =
    "Aufruf: stereo-split [OPTIONEN] EINGABE LINKS RECHTS\n"
    "        stereo-split [OPTIONEN] --pair EINGABE AUSGABE\n"
    "        stereo-split [OPTIONEN] --out-dir ORDNER [EINGABE...]\n"
    "\n"
    "Zerlegt Rot-Cyan-Anaglyphenbilder in zwei graue Teilbilder: das linke aus dem\n"
    "Rotkanal, das rechte aus dem Blaukanal. Der Typ jeder Ausgabe folgt ihrer\n"
    "Endung: .bmp oder keine, .png, .jpg, .tif; .jps und .mpo enthalten ein Paar.\n"
    "EINGABE - liest die Standardeingabe; AUSGABE - mit --pair schreibt die\n"
    "Standardausgabe.\n"
    "\n"
    "Optionen:\n"
    "      --flip            die Teilbilder in jeder Ausgabe vertauschen\n"
    "      --pair            ein Bild aus beiden Teilbildern (siehe --layout)\n"
    "      --layout FORM     Anordnung eines Paars: sbs, sbs-half, tb oder\n"
    "                        tb-half (Vorgabe sbs)\n"
    "      --colour, --color das Farbpaar statt grauer Teilbilder zurückgewinnen\n"
    "      --out-dir ORDNER  ORDNER/NAME-left.EXT und ORDNER/NAME-right.EXT schreiben\n"
    "                        (ORDNER/NAME.EXT für ein Paar)\n"
    "      --base ORDNER     Ordner der Eingaben unter ORDNER nachbilden\n"
    "      --format EXT      Ausgabetyp mit --out-dir oder AUSGABE - (Vorgabe bmp)\n"
    "      --quality Q       JPEG-Qualität von 1 bis 100 (Vorgabe 95)\n"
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

struct HelpCase {
  const char* Name;
  TLanguage Language;
  const char* Expected;
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.Name; }

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Columns on a terminal: UTF-8 continuation bytes take none.
std::size_t Columns(const std::string& line) {
  std::size_t columns = 0;
  for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

class HelpTest : public testing::TestWithParam<HelpCase> {};

TEST_P(HelpTest, TableGivesTheHelpLineForLine) {
  EXPECT_EQ(cli::HelpText(GetParam().Language), GetParam().Expected);
}

TEST_P(HelpTest, EveryLineFitsEightyColumns) {
  for (const std::string& line : LinesOf(cli::HelpText(GetParam().Language))) {
    EXPECT_LE(Columns(line), 80u) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, HelpTest,
                         testing::Values(HelpCase{"English", TLanguage::English, kEnglishHelp},
                                         HelpCase{"German", TLanguage::German, kGermanHelp}),
                         [](const auto& info) { return info.param.Name; });

// Every name an option is typed as.
std::vector<std::string> NamesOf(const TOption& option) {
  std::vector<std::string> names;
  for (std::string name : {cli::ShortName(option), cli::LongName(option), cli::AliasName(option)}) {
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

std::vector<const TOption*> TypedOptions() {
  std::vector<const TOption*> typed;
  for (const TOption& option : cli::Options()) {
    if (option.Id != TOptionId::EndOfOptions) typed.push_back(&option);
  }
  return typed;
}

TEST(OptionTableTest, NoNameIsTakenTwice) {
  std::set<std::string> seen;
  for (const TOption* option : TypedOptions()) {
    for (const std::string& name : NamesOf(*option)) {
      EXPECT_TRUE(seen.insert(name).second) << name;
    }
  }
}

TEST(OptionTableTest, EveryEntryIsCompleteInBothLanguages) {
  for (const TOption& option : cli::Options()) {
    const std::string name = cli::LongName(option);
    EXPECT_FALSE(option.Help.English.empty()) << name;
    EXPECT_FALSE(option.Help.German.empty()) << name;
    EXPECT_EQ(option.Help.English.find('\n') == std::string_view::npos,
              option.Help.German.find('\n') == std::string_view::npos)
        << name << ": one language's help has a further line, the other's not";
    EXPECT_FALSE(option.Manual.empty()) << name;
    const bool takesValue = option.Value != TValueKind::None;
    EXPECT_EQ(!option.ValueName.English.empty(), takesValue) << name;
    EXPECT_EQ(!option.ValueName.German.empty(), takesValue) << name;
  }
}

TEST(OptionTableTest, ChoicesAreListedInTheManPageAndIncludeTheDefault) {
  for (const TOption& option : cli::Options()) {
    const std::string name = cli::LongName(option);
    const bool choice = option.Value == TValueKind::Choice;
    EXPECT_EQ(!option.Choices.empty(), choice) << name;
    EXPECT_EQ(option.Manual.find("%s") != std::string_view::npos, choice) << name;
    if (!option.Default.empty()) {
      EXPECT_NE(std::find(option.Choices.begin(), option.Choices.end(), option.Default),
                option.Choices.end())
          << name;
    }
  }
}

// -q excludes -v, so -v must exclude -q: zsh offers neither after the other.
TEST(OptionTableTest, ExclusionsNameAnOptionThatExcludesBack) {
  for (const TOption& option : cli::Options()) {
    if (option.Excludes.empty()) continue;
    const auto other =
        std::find_if(cli::Options().begin(), cli::Options().end(),
                     [&](const TOption& candidate) { return candidate.Long == option.Excludes; });
    ASSERT_NE(other, cli::Options().end()) << option.Excludes;
    EXPECT_EQ(other->Excludes, option.Long);
  }
}

TEST(OptionTableTest, FormatOffersEveryOutputTypeTheToolWrites) {
  const TOption& format = cli::OptionOf(TOptionId::Format);
  std::vector<std::string> offered(format.Choices.begin(), format.Choices.end());
  std::vector<std::string> known;
  for (const formats::TExtension& extension : formats::kOutputExtensions) {
    known.emplace_back(extension.Name);
  }
  EXPECT_EQ(offered, known);
  for (const std::string& choice : offered) {
    EXPECT_NE(formats::OutputTypeOf("x." + choice), formats::TOutputType::Unknown) << choice;
  }
}

// ---- What the build wrote from the table -----------------------------------

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }

// `word` in `text` with no further name character on either side, followed
// by one of `after` when that is given.
bool HasName(const std::string& text, const std::string& word, std::string_view after = "") {
  for (std::size_t at = 0; (at = text.find(word, at)) != std::string::npos; ++at) {
    const std::size_t end = at + word.size();
    const bool startsWord = at == 0 || !IsNameChar(text[at - 1]);
    const bool endsWord = end == text.size() || !IsNameChar(text[end]);
    const bool followed =
        after.empty() || (end < text.size() && after.find(text[end]) != std::string::npos);
    if (startsWord && endsWord && followed) return true;
  }
  return false;
}

std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t start = text.find(from);
  if (start == std::string::npos) return "";
  const std::size_t end = text.find(to, start + from.size());
  return text.substr(start + from.size(), end - start - from.size());
}

std::string Roff(std::string name) {
  for (std::size_t at = 0; (at = name.find('-', at)) != std::string::npos; at += 2) {
    name.insert(at, 1, '\\');
  }
  return name;
}

TEST(GeneratedDocsTest, HelpNamesEveryOptionInBothLanguages) {
  for (const TLanguage language : {TLanguage::English, TLanguage::German}) {
    const std::string help = cli::HelpText(language);
    for (const TOption* option : TypedOptions()) {
      for (const std::string& name : NamesOf(*option)) EXPECT_TRUE(HasName(help, name)) << name;
    }
  }
}

// Each entry of OPTIONS is ".TP", then its names as one request line.
TEST(GeneratedDocsTest, ManPageHasAnEntryForEveryOption) {
  const std::vector<std::string> lines = LinesOf(ReadFile(STEREO_SPLIT_MAN_PAGE));
  std::string entries;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == ".TP") entries += lines[i + 1] + '\n';
  }
  for (const TOption* option : TypedOptions()) {
    for (const std::string& name : NamesOf(*option)) {
      EXPECT_TRUE(HasName(entries, Roff(name))) << name;
    }
  }
  EXPECT_NE(entries.find(".B \\-\\-\n"), std::string::npos) << "no entry for --";
}

TEST(GeneratedDocsTest, BashOffersEveryOptionAndEveryChoice) {
  const std::string bash = ReadFile(STEREO_BASH_COMPLETION);
  const std::string offered = Between(bash, "if [[ $cur == -* ]]", "' -- \"$cur\"");
  for (const TOption* option : TypedOptions()) {
    for (const std::string& name : NamesOf(*option)) EXPECT_TRUE(HasName(offered, name)) << name;
    for (const std::string_view choice : option->Choices) {
      const std::string arm = Between(bash, cli::LongName(*option) + ")", ";;");
      EXPECT_TRUE(HasName(arm, std::string(choice))) << choice;
    }
  }
}

// zsh takes a value after "=" or as the next word for "--name=", in the same
// word or the next for "-n+".
TEST(GeneratedDocsTest, ZshHasASpecForEveryOptionAndEveryChoice) {
  const std::string zsh = ReadFile(STEREO_ZSH_COMPLETION);
  for (const TOption* option : TypedOptions()) {
    for (const std::string& name : NamesOf(*option)) {
      const bool takesValue = option->Value != TValueKind::None;
      const std::string typed = takesValue ? name + (name.starts_with("--") ? "=" : "+") : name;
      EXPECT_TRUE(HasName(zsh, typed, "[,}")) << typed;
    }
    for (const std::string_view choice : option->Choices) {
      const std::string spec = Between(zsh, cli::LongName(*option) + "=[", "\n");
      EXPECT_TRUE(HasName(Between(spec, ":(", ")"), std::string(choice))) << choice;
    }
  }
}

}  // namespace

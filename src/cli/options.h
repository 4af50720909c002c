#pragma once
// The tool's options, each known in one table: its names, its value, its
// help and its entry in the man pages, each in both languages. The parser,
// --help, the man pages' OPTIONS and both shell completions are made from
// it, so an option is added here and nowhere else.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "messages.h"

namespace cli {

// In the order of --help and the man page.
enum class TOptionId {
  Flip,
  Pair,
  Layout,
  Colour,
  Depth,
  Anaglyph,
  OutDir,
  Base,
  Format,
  Quality,
  Lossless,
  Crf,
  Strip,
  Jobs,
  Memory,
  NoClobber,
  FilesFrom,
  Null,
  Shard,
  Quiet,
  Verbose,
  Help,
  Version,
  EndOfOptions,  // "--" itself, which the parser knows without being told
};

inline constexpr std::size_t kOptionCount = static_cast<std::size_t>(TOptionId::EndOfOptions) + 1;

// What follows the option on the command line, and so what a shell offers there.
enum class TValueKind { None, Folder, File, Choice, Text };

struct TBothLanguages {
  std::string_view English;
  std::string_view German;

  constexpr std::string_view In(TLanguage language) const {
    return language == TLanguage::German ? German : English;
  }
};

struct TOption {
  TOptionId Id;
  char Short = '\0';         // '\0': none
  std::string_view Long{};   // without its dashes; empty for "--"
  std::string_view Alias{};  // a second long name, as --color
  TValueKind Value = TValueKind::None;
  TBothLanguages ValueName{};  // DIR, ORDNER
  std::span<const std::string_view> Choices{};
  std::string_view Default{};   // the choice taken without the option
  std::string_view Excludes{};  // the long name of an option it may not come with
  bool EndsRun = false;         // --help, --version: nothing else on the line counts
  TBothLanguages Help{};        // one line for --help; a further line after \n
  std::string_view Manual{};    // the man page's paragraph, roff; %s: the choices
  // The German man page's paragraph, as Manual.
  std::string_view ManualGerman{};

  constexpr std::string_view ManualIn(TLanguage language) const {
    return language == TLanguage::German ? ManualGerman : Manual;
  }
};

// The table itself, indexed by TOptionId.
std::span<const TOption> Options();
const TOption& OptionOf(TOptionId id);

// Each name as typed: "-j", "--jobs", "--color"; empty where the option has
// none. "--" is the long name of the end of the options.
std::string ShortName(const TOption& option);
std::string LongName(const TOption& option);
std::string AliasName(const TOption& option);

}  // namespace cli

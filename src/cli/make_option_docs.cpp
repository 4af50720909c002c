// make_option_docs: writes what the build installs beside stereo-split from
// its option table and its file kinds: the man pages' OPTIONS and lists of
// what it reads and writes, in either language; the bash and the zsh
// completion.
// Usage: make_option_docs man en|de TEMPLATE OUTPUT | bash OUTPUT | zsh OUTPUT

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "file_kind_manual.h"
#include "graphics/file_kinds.h"
#include "options.h"

namespace {

using cli::TLanguage;
using cli::TOption;
using cli::TOptionId;
using cli::TValueKind;

// Both completions skip this entry, while ManOptions keeps it: "--" is described in the man pages
// but not offered as a word to complete.
bool IsEndOfOptions(const TOption& option) { return option.Id == TOptionId::EndOfOptions; }

// Every name of an option as typed, the short one first; "--" for the end
// of the options.
std::vector<std::string> NamesOf(const TOption& option) {
  std::vector<std::string> names;
  for (std::string name : {ShortName(option), LongName(option), AliasName(option)}) {
    // With empty names dropped, the size of the list tells whether an option has one name or
    // several. ManNamesLine and ZshSpec choose their form by it.
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

// Works from left to right and never searches what it has put in, so `to` may contain `from`: with
// "-" and "\-", "--jobs" becomes "\-\-jobs". `from` must not be empty, as it would be found at 0
// each time and the loop would not end.
std::string Replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  for (std::size_t at; (at = text.find(from)) != std::string_view::npos;) {
    out.append(text.substr(0, at)).append(to);
    text.remove_prefix(at + from.size());
  }
  return out.append(text);
}

// ---- Man page --------------------------------------------------------------

// The few words the man pages' lists are joined with.
struct TManWords {
  // The words carry their own spaces, so ManChoices appends them as they are.
  std::string_view Default;
  std::string_view Or;
};

const TManWords& ManWordsIn(TLanguage language) {
  static constexpr TManWords kEnglish{" (the default)", " or "};
  static constexpr TManWords kGerman{" (die Vorgabe)", " oder "};
  return language == TLanguage::German ? kGerman : kEnglish;
}

// Roff may set a bare "-" as a typographic hyphen, which a reader can neither search for nor paste
// into a shell as a minus.
std::string RoffName(const std::string& name) { return Replaced(name, "-", "\\-"); }

// ".BR \-j ", " \-\-jobs " \fIN\fR"": the names bold, the value italic.
std::string ManNamesLine(const TOption& option, TLanguage language) {
  const std::vector<std::string> names = NamesOf(option);
  const std::string value(option.ValueName.In(language));
  // .BI sets its arguments in bold and italic by turns, which is enough for one name and its
  // value. The macro joins arguments without a gap, so the space before the value stands inside
  // the quotes.
  if (names.size() == 1) {
    if (value.empty()) return ".B " + RoffName(names[0]);
    return ".BI " + RoffName(names[0]) + " \" " + value + "\"";
  }
  std::string line = ".BR " + RoffName(names[0]);
  // .BR alternates bold and roman. A quoted ", " before each further name keeps the names on the
  // odd, bold places; the value lands on an even, roman one and so brings its own \fI and \fR.
  for (std::size_t i = 1; i < names.size(); ++i) line += " \", \" " + RoffName(names[i]);
  if (!value.empty()) line += " \" \\fI" + value + "\\fR\"";
  return line;
}

// "bmp (the default), png, ... or mpo".
std::string ManChoices(const TOption& option, TLanguage language) {
  const TManWords& words = ManWordsIn(language);
  std::string text;
  for (std::size_t i = 0; i < option.Choices.size(); ++i) {
    // The last choice is joined by Or, the ones between by a comma, the first by nothing. For a, b
    // and c with b as the default this gives "a, b (the default) or c".
    if (i > 0) text += i + 1 == option.Choices.size() ? words.Or : ", ";
    text += option.Choices[i];
    if (option.Choices[i] == option.Default) text += words.Default;
  }
  return text;
}

std::string ManOptions(TLanguage language) {
  std::string text;
  for (const TOption& option : cli::Options()) {
    // .TP takes the next line as the tag and what follows as the indented body, so ManNamesLine
    // must give exactly one line.
    text += ".TP\n" + ManNamesLine(option, language) + '\n';
    // An option without choices gives an empty list here, and a text without "%s" passes through
    // unchanged.
    text += Replaced(option.ManualIn(language), "%s", ManChoices(option, language)) + '\n';
  }
  return text;
}

// ".BR .jpg ", " .jpeg": a kind's extensions, bold.
std::string ManExtensionsLine(const graphics::TFileKindInfo& kind) {
  std::string line;
  int count = 0;
  for (const std::string_view extension : kind.Extensions) {
    // Empty places in Extensions are passed over and not counted, so they leave no stray comma and
    // do not affect the macro chosen below.
    if (extension.empty()) continue;
    if (count++ > 0) line += " \", \" ";
    line += "." + std::string(extension);
  }
  return (count == 1 ? ".B " : ".BR ") + line;
}

// The man page's three lists of file kinds.
enum class TKindList { ReadByExtension, ReadByContent, Written };

// An input kind passes at most one of the first two tests, but Written does not depend on them:
// the same kind may be listed among inputs and outputs.
bool IsListed(TKindList list, const graphics::TFileKindInfo& kind) {
  switch (list) {
    case TKindList::ReadByExtension:
      return cli::ReadByExtension(kind);
    case TKindList::ReadByContent:
      return cli::ReadByContent(kind);
    case TKindList::Written:
      return kind.ToolWrites;
  }
  // Reached just for a value outside the enumeration. Without a default label, compilers can warn
  // when a new list is not handled above.
  return false;
}

// An entry for each kind of the list, tagged by its extensions, or by its
// name where the name plays no part. A listed kind without words is a fault
// of the build, added to `missing`.
std::string ManKinds(TKindList list, TLanguage language, std::string& missing) {
  std::string text;
  for (const graphics::TFileKindInfo& kind : graphics::FileKinds()) {
    if (!IsListed(list, kind)) continue;
    const cli::TKindManual* manual = cli::KindManualOf(kind.Kind);
    // A kind without an entry and one whose text for this list is empty both end up with empty
    // words, so the one test below catches both.
    const std::string_view words =
        !manual ? "" : (list == TKindList::Written ? manual->Writes : manual->Reads).In(language);
    if (words.empty()) {
      // The loop goes on after a kind without words, so one run names them all. The three lists
      // add to the same string, so a kind may be named twice.
      missing += " ." + std::string(kind.Extensions[0]);
      continue;
    }
    const std::string tag = list == TKindList::ReadByContent ? ".B " + std::string(manual->Name)
                                                             : ManExtensionsLine(kind);
    text += ".TP\n" + tag + '\n' + std::string(words) + '\n';
  }
  return text;
}

// The template's lines that generated text replaces, each once.
struct TManPart {
  std::string_view Marker;
  std::string Text;
};

// A braced list is evaluated from left to right, so `missing` names kinds in the order of these
// parts. The text is made in full before any template line is read.
std::vector<TManPart> ManParts(TLanguage language, std::string& missing) {
  return {
      {R"(.\" Made from the option table)", ManOptions(language)},
      {R"(.\" Made from the file kinds: inputs by extension)",
       ManKinds(TKindList::ReadByExtension, language, missing)},
      {R"(.\" Made from the file kinds: inputs by content)",
       ManKinds(TKindList::ReadByContent, language, missing)},
      {R"(.\" Made from the file kinds: outputs)", ManKinds(TKindList::Written, language, missing)},
  };
}

// The template with its marked lines replaced; false when it cannot be read
// or a marker is missing or doubled, which `problem` then names.
bool FillManTemplate(const std::string& path, TLanguage language, std::string& page,
                     std::string& problem) {
  std::string missing;
  const std::vector<TManPart> parts = ManParts(language, missing);
  // Stops before the template is opened, so no page is written with a kind left out.
  if (!missing.empty()) {
    problem = "no man page words for the file kinds" + missing + " (src/cli/file_kind_manual.cpp)";
    return false;
  }
  std::ifstream in(path);
  if (!in) {
    problem = path + " cannot be read";
    return false;
  }
  std::vector<int> found(parts.size());
  for (std::string line; std::getline(in, line);) {
    // Takes the first marker the line starts with; parts.size() means none. Only the start is
    // compared, so anything after a marker is dropped with it, and no marker may be the beginning
    // of another.
    std::size_t part = 0;
    while (part < parts.size() && !line.starts_with(parts[part].Marker)) ++part;
    if (part < parts.size()) {
      // The generated entries end in a newline already. getline strips it from an ordinary line,
      // so it is put back below, even after a last line that had none.
      page += parts[part].Text;
      ++found[part];
    } else {
      page += line + '\n';
    }
  }
  // getline stops at the end of the file and at a read error alike; bad() tells the second, so
  // half a template does not pass for a whole one.
  if (in.bad()) {
    problem = path + " cannot be read";
    return false;
  }
  for (std::size_t part = 0; part < parts.size(); ++part) {
    // Both 0 and 2 fail: a list would be absent, or printed twice. `page` is filled by then, but
    // main discards it on false.
    if (found[part] != 1) {
      problem = path + " lacks one line \"" + std::string(parts[part].Marker) + "\"";
      return false;
    }
  }
  return true;
}

// ---- bash ------------------------------------------------------------------

std::string Joined(const std::vector<std::string>& words, std::string_view separator) {
  std::string text;
  for (const std::string& word : words) {
    // The separator depends on the text so far, not on a position, so an empty first word would
    // get none after it.
    if (!text.empty()) text += separator;
    text += word;
  }
  return text;
}

std::vector<std::string> ChoicesOf(const TOption& option) {
  return {option.Choices.begin(), option.Choices.end()};
}

// One arm of the `case $prev` that completes an option's value.
std::string BashValueArm(const std::vector<std::string>& names, std::string_view body) {
  // Names become alternatives of one pattern, "-j | --jobs)". The return keeps the script from
  // going on to offer option names or files after a value; `body` brings its own indent and
  // newline.
  return "        " + Joined(names, " | ") + ")\n" + std::string(body) +
         "            return\n            ;;\n";
}

// compgen's word list, wrapped so the file stays readable.
std::string BashWordList(const std::vector<std::string>& words, std::string_view indent) {
  std::string text;
  std::size_t lineStart = 0;
  for (const std::string& word : words) {
    // lineStart lies after the indent, so the indent is not counted, nor is the space to come.
    // With 60 characters on the line a word of 4 still fits, making 65 with its space; one of 5
    // starts a new line. compgen splits at newlines as at spaces under the default IFS.
    if (text.size() - lineStart + word.size() > 64) {
      text += '\n';
      text += indent;
      lineStart = text.size();
    } else if (!text.empty()) {
      text += ' ';
    }
    text += word;
  }
  return text;
}

std::string BashCompletion() {
  // Options whose values complete alike are gathered to share one arm. Those with choices need an
  // arm each, as their words differ, and go straight into `arms`.
  std::vector<std::string> folders, files, nothing, names;
  std::string arms;
  for (const TOption& option : cli::Options()) {
    if (IsEndOfOptions(option)) continue;
    const std::vector<std::string> own = NamesOf(option);
    names.insert(names.end(), own.begin(), own.end());
    switch (option.Value) {
      case TValueKind::None:
        break;
      case TValueKind::Folder:
        folders.insert(folders.end(), own.begin(), own.end());
        break;
      case TValueKind::File:
        files.insert(files.end(), own.begin(), own.end());
        break;
      case TValueKind::Text:
        nothing.insert(nothing.end(), own.begin(), own.end());
        break;
      case TValueKind::Choice:
        arms += BashValueArm(own, "            COMPREPLY=($(compgen -W '" +
                                      Joined(ChoicesOf(option), " ") + "' -- \"$cur\"))\n");
        break;
    }
  }
  // An arm without a pattern is a syntax error in bash, so a group that no option belongs to
  // writes nothing.
  if (!folders.empty()) arms += BashValueArm(folders, "            _filedir -d\n");
  if (!files.empty()) arms += BashValueArm(files, "            _filedir\n");
  if (!nothing.empty()) {
    arms += BashValueArm(nothing, "            # a number or K/N: nothing to offer\n");
  }
  // The case on $prev has to come first: a word after an option that takes a value is completed as
  // that value, even if it starts with "-". Names are offered after that, and files for the words
  // left over.
  return "# bash completion for stereo-split, made from its option table by make_option_docs\n"
         "\n"
         "_stereo_split() {\n"
         "    local cur prev words cword split\n"
         "    # -s: readline ends a word at \"=\", so --format=jp would come as three\n"
         "    # words; this makes it --format and jp, as --format jp is.\n"
         "    _init_completion -s || return\n"
         "\n"
         "    case $prev in\n" +
         arms +
         "    esac\n"
         "    # A value after \"=\" of an option that takes none.\n"
         "    $split && return\n"
         "\n"
         "    if [[ $cur == -* ]]; then\n"
         "        COMPREPLY=($(compgen -W '" +
         BashWordList(names, "            ") +
         "' -- \"$cur\"))\n"
         "        return\n"
         "    fi\n"
         "    _filedir\n"
         "} &&\n"
         "    complete -F _stereo_split stereo-split\n";
}

// ---- zsh -------------------------------------------------------------------

// A text inside one of _arguments' single-quoted specs, where "[", "]" and
// ":" end its parts unless quoted.
std::string ZshQuoted(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Nothing can be escaped between single quotes, so the quoted string is closed, an escaped
    // quote added and the string opened again.
    if (c == '\'') {
      out += "'\\''";
      continue;
    }
    // The backslash is quoted too, or it would quote the character after it: "K/N: x" becomes
    // "K/N\: x". A newline turns into a space, which keeps the spec on one line.
    if (c == '\\' || c == '[' || c == ']' || c == ':') out += '\\';
    out += c == '\n' ? ' ' : c;
  }
  return out;
}

std::string ZshAction(const TOption& option) {
  switch (option.Value) {
    case TValueKind::Folder:
      return "_directories";
    case TValueKind::File:
      return "_files";
    case TValueKind::Choice:
      return "(" + Joined(ChoicesOf(option), " ") + ")";
    case TValueKind::None:
    case TValueKind::Text:
      break;
  }
  // ZshSpec asks only for options with a value, so this is the free text case: the empty action
  // leaves zsh nothing to offer.
  return "";
}

// '(-j --jobs)'{-j+,--jobs=}'[files worked on at once]:N:'
std::string ZshSpec(const TOption& option) {
  std::vector<std::string> names = NamesOf(option);
  // Copied before `names` gets its "=" and "+" below, because the exclusion list needs the bare
  // names.
  std::vector<std::string> excluded = names;
  if (!option.Excludes.empty()) {
    for (const TOption& other : cli::Options()) {
      // Excludes is matched against the other option's Long, but all of that option's names are
      // added, so its short form and alias are ruled out too.
      if (other.Long != option.Excludes) continue;
      const std::vector<std::string> more = NamesOf(other);
      excluded.insert(excluded.end(), more.begin(), more.end());
    }
  }
  std::string spec;
  // "(- *)" rules out all other options and the operands, as nothing more is useful after an
  // option that ends the run. Otherwise a list is written only for two names or more.
  if (option.EndsRun) {
    spec = "'(- *)'";
  } else if (excluded.size() > 1) {
    spec = "'(" + Joined(excluded, " ") + ")'";
  }
  // "-j+": the value may follow in the same word; "--jobs=": after an "=" or
  // as the next word.
  if (option.Value != TValueKind::None) {
    for (std::string& name : names) name += name.starts_with("--") ? "=" : "+";
  }
  // A single name goes inside the same quotes as the rest of the spec. Several need braces outside
  // the quotes, so that the shell expands them to one spec a name; the quote opened here is closed
  // at the return.
  spec += names.size() == 1 ? "'" + names[0] : "{" + Joined(names, ",") + "}'";
  spec += "[" + ZshQuoted(option.Help.English) + "]";
  if (option.Value != TValueKind::None) {
    spec += ":" + ZshQuoted(option.ValueName.English) + ":" + ZshAction(option);
  }
  return spec + "'";
}

std::string ZshCompletion() {
  std::string text =
      "#compdef stereo-split\n"
      "# zsh completion for stereo-split, made from its option table by make_option_docs\n"
      "\n"
      "_arguments -s -S \\\n";
  for (const TOption& option : cli::Options()) {
    // All specs are arguments of one _arguments command, so each line ends in a backslash; the
    // operand spec added last ends the command without one.
    if (!IsEndOfOptions(option)) text += "  " + ZshSpec(option) + " \\\n";
  }
  return text + "  '*:picture:_files'\n";
}

// ---- main ------------------------------------------------------------------

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer, so a full disk shows in the test below; the destructor would let
  // it pass unnoticed. A file that could not be opened gives false as well.
  out.close();
  return static_cast<bool>(out);
}

int Usage() {
  std::fputs("usage: make_option_docs man en|de TEMPLATE OUTPUT | bash OUTPUT | zsh OUTPUT\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string text;
  // The count is tested before args[0] is read, since the list is empty when no arguments are
  // given.
  if (args.size() == 4 && args[0] == "man" && (args[1] == "en" || args[1] == "de")) {
    const TLanguage language = args[1] == "de" ? TLanguage::German : TLanguage::English;
    std::string problem;
    if (!FillManTemplate(args[2], language, text, problem)) {
      std::fprintf(stderr, "make_option_docs: %s\n", problem.c_str());
      return 1;
    }
  } else if (args.size() == 2 && args[0] == "bash") {
    text = BashCompletion();
  } else if (args.size() == 2 && args[0] == "zsh") {
    text = ZshCompletion();
  } else {
    return Usage();
  }
  // The output is opened only once its text is complete, so a failed template leaves an older file
  // as it was. OUTPUT is the last argument in all three forms.
  if (!WriteFile(args.back(), text)) {
    std::fprintf(stderr, "make_option_docs: cannot write %s\n", args.back().c_str());
    return 1;
  }
  return 0;
}

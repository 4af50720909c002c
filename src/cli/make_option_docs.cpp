// make_option_docs: writes what the build installs beside stereo-split from
// its option table: the man page's OPTIONS, the bash and the zsh completion.
// Usage: make_option_docs man TEMPLATE OUTPUT | bash OUTPUT | zsh OUTPUT

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "options.h"

namespace {

using cli::TOption;
using cli::TOptionId;
using cli::TValueKind;

// The template's line that the options' entries replace.
constexpr std::string_view kManMarker = R"(.\" Made from the option table)";

bool IsEndOfOptions(const TOption& option) { return option.Id == TOptionId::EndOfOptions; }

// Every name of an option as typed, the short one first; "--" for the end
// of the options.
std::vector<std::string> NamesOf(const TOption& option) {
  std::vector<std::string> names;
  for (std::string name : {ShortName(option), LongName(option), AliasName(option)}) {
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

std::string Replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  for (std::size_t at; (at = text.find(from)) != std::string_view::npos;) {
    out.append(text.substr(0, at)).append(to);
    text.remove_prefix(at + from.size());
  }
  return out.append(text);
}

// ---- Man page --------------------------------------------------------------

std::string RoffName(const std::string& name) { return Replaced(name, "-", "\\-"); }

// ".BR \-j ", " \-\-jobs " \fIN\fR"": the names bold, the value italic.
std::string ManNamesLine(const TOption& option) {
  const std::vector<std::string> names = NamesOf(option);
  const std::string value(option.ValueName.English);
  if (names.size() == 1) {
    if (value.empty()) return ".B " + RoffName(names[0]);
    return ".BI " + RoffName(names[0]) + " \" " + value + "\"";
  }
  std::string line = ".BR " + RoffName(names[0]);
  for (std::size_t i = 1; i < names.size(); ++i) line += " \", \" " + RoffName(names[i]);
  if (!value.empty()) line += " \" \\fI" + value + "\\fR\"";
  return line;
}

// "bmp (the default), png, ... or mpo".
std::string ManChoices(const TOption& option) {
  std::string text;
  for (std::size_t i = 0; i < option.Choices.size(); ++i) {
    if (i > 0) text += i + 1 == option.Choices.size() ? " or " : ", ";
    text += option.Choices[i];
    if (option.Choices[i] == option.Default) text += " (the default)";
  }
  return text;
}

std::string ManOptions() {
  std::string text;
  for (const TOption& option : cli::Options()) {
    text += ".TP\n" + ManNamesLine(option) + '\n';
    text += Replaced(option.Manual, "%s", ManChoices(option)) + '\n';
  }
  return text;
}

bool FillManTemplate(const std::string& path, std::string& page) {
  std::ifstream in(path);
  if (!in) return false;
  int markers = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(kManMarker)) {
      page += ManOptions();
      ++markers;
    } else {
      page += line + '\n';
    }
  }
  return markers == 1 && !in.bad();
}

// ---- bash ------------------------------------------------------------------

std::string Joined(const std::vector<std::string>& words, std::string_view separator) {
  std::string text;
  for (const std::string& word : words) {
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
  return "        " + Joined(names, " | ") + ")\n" + std::string(body) +
         "            return\n            ;;\n";
}

// compgen's word list, wrapped so the file stays readable.
std::string BashWordList(const std::vector<std::string>& words, std::string_view indent) {
  std::string text;
  std::size_t lineStart = 0;
  for (const std::string& word : words) {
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
  if (!folders.empty()) arms += BashValueArm(folders, "            _filedir -d\n");
  if (!files.empty()) arms += BashValueArm(files, "            _filedir\n");
  if (!nothing.empty()) {
    arms += BashValueArm(nothing, "            # a number or K/N: nothing to offer\n");
  }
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
    if (c == '\'') {
      out += "'\\''";
      continue;
    }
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
  return "";
}

// '(-j --jobs)'{-j+,--jobs=}'[files worked on at once]:N:'
std::string ZshSpec(const TOption& option) {
  std::vector<std::string> names = NamesOf(option);
  std::vector<std::string> excluded = names;
  if (!option.Excludes.empty()) {
    for (const TOption& other : cli::Options()) {
      if (other.Long != option.Excludes) continue;
      const std::vector<std::string> more = NamesOf(other);
      excluded.insert(excluded.end(), more.begin(), more.end());
    }
  }
  std::string spec;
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
    if (!IsEndOfOptions(option)) text += "  " + ZshSpec(option) + " \\\n";
  }
  return text + "  '*:picture:_files'\n";
}

// ---- main ------------------------------------------------------------------

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

int Usage() {
  std::fputs("usage: make_option_docs man TEMPLATE OUTPUT | bash OUTPUT | zsh OUTPUT\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string text;
  if (args.size() == 3 && args[0] == "man") {
    if (!FillManTemplate(args[1], text)) {
      std::fprintf(stderr, "make_option_docs: %s cannot be read or lacks one line \"%s\"\n",
                   args[1].c_str(), std::string(kManMarker).c_str());
      return 1;
    }
  } else if (args.size() == 2 && args[0] == "bash") {
    text = BashCompletion();
  } else if (args.size() == 2 && args[0] == "zsh") {
    text = ZshCompletion();
  } else {
    return Usage();
  }
  if (!WriteFile(args.back(), text)) {
    std::fprintf(stderr, "make_option_docs: cannot write %s\n", args.back().c_str());
    return 1;
  }
  return 0;
}

#include "help.h"

#include <algorithm>

#include "messages_de.h"
#include "messages_en.h"

namespace cli {
namespace {

// Where every help text starts; names that reach it get one space instead.
constexpr std::size_t kHelpColumn = 24;

// Columns on a terminal: UTF-8 continuation bytes take none.
std::size_t Columns(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

const TTexts& TextsIn(TLanguage language) {
  return language == TLanguage::German ? german::kTexts : english::kTexts;
}

}  // namespace

std::string HelpNames(const TOption& option, TLanguage language) {
  // Short names stand in a column of their own, so the long ones align.
  std::string names = option.Short == '\0' ? "      " : "  " + ShortName(option) + ", ";
  names += LongName(option);
  if (!option.Alias.empty()) names += ", " + AliasName(option);
  if (option.Value != TValueKind::None) {
    names += ' ';
    names += option.ValueName.In(language);
  }
  return names;
}

std::string HelpText(TLanguage language) {
  std::string text = TextsIn(language).HelpUsage;
  for (const TOption& option : Options()) {
    std::string line = HelpNames(option, language);
    line.append(kHelpColumn > Columns(line) ? kHelpColumn - Columns(line) : 1, ' ');
    // A help text's further lines start in the same column as its first.
    for (const char c : option.Help.In(language)) {
      line += c;
      if (c == '\n') line.append(kHelpColumn, ' ');
    }
    text += line + '\n';
  }
  return text + '\n' + TextsIn(language).HelpExitStatus;
}

}  // namespace cli

#include "help.h"

#include <algorithm>

#include "messages_de.h"
#include "messages_en.h"

namespace cli {
namespace {

// Where every help text starts; names that reach it get one space instead.
constexpr std::size_t kHelpColumn = 24;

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
    line.resize(std::max(line.size() + 1, kHelpColumn), ' ');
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

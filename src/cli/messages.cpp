#include "messages.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "formats/messages.h"
#include "messages_de.h"
#include "messages_en.h"

namespace cli {
namespace {

const TTexts* g_texts = &english::kTexts;
TLanguage g_language = TLanguage::English;

bool IsGermanLocale(std::string_view locale) {
  if (!locale.starts_with("de")) return false;
  return locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@';
}

// Matches `text` against `pattern` from the front, collecting what each %s
// and %d stands for. A %d takes its digits; a %s followed by literal text
// only is what remains before that text, so a long file name in a message
// costs one pass; a %s with more placeholders after it takes as little as
// lets the rest match.
bool Match(std::string_view pattern, std::string_view text, std::vector<std::string>& values) {
  const auto at = pattern.find('%');
  if (at == std::string_view::npos || at + 1 >= pattern.size()) return pattern == text;
  if (!text.starts_with(pattern.substr(0, at))) return false;
  const char kind = pattern[at + 1];
  const std::string_view rest = pattern.substr(at + 2);
  text.remove_prefix(at);
  if (kind == 'd') {
    std::size_t length = !text.empty() && text[0] == '-' ? 1 : 0;
    const std::size_t sign = length;
    while (length < text.size() && std::isdigit(static_cast<unsigned char>(text[length]))) {
      ++length;
    }
    if (length == sign) return false;
    values.emplace_back(text.substr(0, length));
    if (Match(rest, text.substr(length), values)) return true;
    values.pop_back();
    return false;
  }
  if (rest.find('%') == std::string_view::npos) {
    if (text.size() < rest.size() || !text.ends_with(rest)) return false;
    values.emplace_back(text.substr(0, text.size() - rest.size()));
    return true;
  }
  for (std::size_t length = 0; length <= text.size(); ++length) {
    values.emplace_back(text.substr(0, length));
    if (Match(rest, text.substr(length), values)) return true;
    values.pop_back();
  }
  return false;
}

}  // namespace

TLanguage LanguageOf(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {lcAll, lcMessages, lang}) {
    if (value && *value) return IsGermanLocale(value) ? TLanguage::German : TLanguage::English;
  }
  return TLanguage::English;
}

void ChooseLanguage(TLanguage language) {
  g_language = language;
  g_texts = language == TLanguage::German ? &german::kTexts : &english::kTexts;
}

void ChooseLanguageFromEnvironment() {
  ChooseLanguage(
      LanguageOf(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")));
}

TLanguage ChosenLanguage() { return g_language; }

const TTexts& Texts() { return *g_texts; }

std::string Format(std::string_view pattern, const std::vector<std::string>& values) {
  std::string text;
  std::size_t next = 0;
  for (std::size_t at; (at = pattern.find('%')) != std::string_view::npos;) {
    text.append(pattern.substr(0, at));
    const bool placeholder =
        at + 1 < pattern.size() && (pattern[at + 1] == 's' || pattern[at + 1] == 'd');
    if (placeholder && next < values.size()) {
      text.append(values[next++]);
    } else {
      text.append(pattern.substr(at, placeholder ? 2 : 1));
    }
    pattern.remove_prefix(at + (placeholder ? 2 : 1));
  }
  return text.append(pattern);
}

std::string TranslateLibraryMessage(const std::string& german,
                                    const std::vector<TTranslation>& table) {
  for (const TTranslation& entry : table) {
    std::vector<std::string> values;
    if (Match(entry.German, german, values)) return Format(entry.English, values);
  }
  return german;
}

std::string LocalLibraryMessage(const std::string& german) {
  if (g_language == TLanguage::German) return german;
  static const std::vector<TTranslation> table = [] {
    std::vector<TTranslation> all(std::begin(english::kLibraryMessages),
                                  std::end(english::kLibraryMessages));
    for (const formats::messages::TText& text : formats::messages::kAll) {
      all.push_back({text.German, text.English});
    }
    return all;
  }();
  return TranslateLibraryMessage(german, table);
}

}  // namespace cli

/*
 * Chooses the run's language and turns failures into words. The choice sets two globals that
 * Texts, ChosenLanguage and LocalMessage read; they have no lock, so it must be made before other
 * threads ask. MessageText finds the pattern for an id, quotes the values, fills them in and adds
 * the system's words for an error number.
 */
#include "messages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "messages_de.h"
#include "messages_en.h"

namespace cli {
namespace {

// English holds until a language is chosen. ChooseLanguage sets both variables, which must agree.
const TTexts* g_texts = &english::kTexts;
TLanguage g_language = TLanguage::English;

bool IsGermanLocale(std::string_view locale) {
  if (!locale.starts_with("de")) return false;
  return locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@';
}

template <std::size_t N>
const char* TextOf(const graphics::TMessageId* id, const TMessageText (&table)[N]) {
  for (const TMessageText& entry : table) {
    // Ids are compared by address, not by name, so they are passed on by pointer or reference; a
    // copy would match no entry.
    if (entry.Id == id) return entry.Text;
  }
  return nullptr;
}

// Every id has its English words (the tests see to it); a library id's
// German stands in German.
const char* PatternOf(const graphics::TMessageId& id, TLanguage language) {
  const char* text = language == TLanguage::German ? TextOf(&id, german::kMessages)
                                                   : TextOf(&id, english::kMessages);
  if (text == nullptr) text = id.German;
  return text ? text : id.Name;
}

bool IsControl(char c) {
  // Where char is signed, the bytes of a UTF-8 umlaut would be negative and pass for control
  // characters without this cast.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// What bash's $'...' reads as these bytes; other control bytes go in octal.
struct TEscape {
  char Byte;
  const char* Text;
};
// The quote and the backslash are no control characters, but inside $'...' they would end the
// string or start an escape.
constexpr TEscape kEscapes[] = {{'\a', "\\a"}, {'\b', "\\b"}, {'\t', "\\t"}, {'\n', "\\n"},
                                {'\v', "\\v"}, {'\f', "\\f"}, {'\r', "\\r"}, {'\033', "\\E"},
                                {'\'', "\\'"}, {'\\', "\\\\"}};

}  // namespace

TLanguage LanguageOf(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {lcAll, lcMessages, lang}) {
    // The first value that is set decides, German or not: LC_ALL=C with LANG=de_DE gives English.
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

// Unlike MessageText, this does not send the values through ShellQuoted; a caller with a raw file
// name has to do that first.
std::string Format(std::string_view pattern, const std::vector<std::string>& values) {
  return graphics::FillPlaceholders(pattern, values);
}

std::string MessageText(const graphics::TMessage& message, TLanguage language) {
  if (message.Id == nullptr) return {};
  std::vector<std::string> values;
  for (const std::string& value : message.Args) values.push_back(ShellQuoted(value));
  std::string text = graphics::FillPlaceholders(PatternOf(*message.Id, language), values);
  if (message.OsError != 0) text += ": " + OsErrorText(message.OsError, language);
  return text;
}

std::string LocalMessage(const graphics::TMessage& message) {
  return MessageText(message, g_language);
}

std::string OsErrorText(int error, TLanguage language) {
  if (language == TLanguage::German) {
    for (const TOsErrorText& entry : german::kOsErrors) {
      if (entry.Error == error) return entry.Text;
    }
  }
  // Unlike strerror, the same words in every locale, and safe on the workers.
  if (const char* text = ::strerrordesc_np(error)) return text;
  return "Unknown error " + std::to_string(error);
}

std::string ShellQuoted(std::string_view name) {
  if (std::none_of(name.begin(), name.end(), IsControl)) return std::string(name);
  std::string quoted = "$'";
  for (const char c : name) {
    const auto escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                     [c](const TEscape& e) { return e.Byte == c; });
    if (escape != std::end(kEscapes)) {
      quoted += escape->Text;
    } else if (IsControl(c)) {
      const auto byte = static_cast<unsigned char>(c);
      // Three digits, even for small bytes, so that a digit following in the name is not read as
      // part of the escape: 0x01 gives \001 and 0x7F gives \177.
      quoted += {'\\', static_cast<char>('0' + (byte >> 6)),
                 static_cast<char>('0' + (byte >> 3 & 7)), static_cast<char>('0' + (byte & 7))};
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string AsSentence(const std::string& message) {
  if (message.empty() || message.ends_with('.') || message.ends_with('!') ||
      message.ends_with('?')) {
    return message;
  }
  return message + ".";
}

}  // namespace cli

#pragma once
// Reading what the build wrote from the option table and the file kinds: the
// man pages and the completions, as text.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"

namespace doc_testing {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

inline std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }

// `word` in `text` with no further name character on either side, followed
// by one of `after` when that is given.
inline bool HasName(const std::string& text, const std::string& word, std::string_view after = "") {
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

// What lies between `from` and the next `to`; empty without `from`.
inline std::string Between(const std::string& text, const std::string& from,
                           const std::string& to) {
  const std::size_t start = text.find(from);
  if (start == std::string::npos) return "";
  const std::size_t end = text.find(to, start + from.size());
  return text.substr(start + from.size(), end - start - from.size());
}

// A name as roff writes it: "\-\-jobs".
inline std::string Roff(std::string name) {
  for (std::size_t at = 0; (at = name.find('-', at)) != std::string::npos; at += 2) {
    name.insert(at, 1, '\\');
  }
  return name;
}

// Every name an option is typed as.
inline std::vector<std::string> NamesOf(const cli::TOption& option) {
  std::vector<std::string> names;
  for (std::string name : {cli::ShortName(option), cli::LongName(option), cli::AliasName(option)}) {
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

inline std::vector<const cli::TOption*> TypedOptions() {
  std::vector<const cli::TOption*> typed;
  for (const cli::TOption& option : cli::Options()) {
    if (option.Id != cli::TOptionId::EndOfOptions) typed.push_back(&option);
  }
  return typed;
}

}  // namespace doc_testing

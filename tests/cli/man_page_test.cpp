// The man pages in both languages: the words on each file kind, the lists of
// inputs and outputs and the OPTIONS the build wrote from the tables, and the
// German pages as the English ones' translation.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "doc_text.h"
#include "file_kind_manual.h"
#include "formats/output_type.h"
#include "graphics/file_kinds.h"
#include "options.h"

namespace {

using cli::TBothLanguages;
using cli::TKindManual;
using cli::TLanguage;
using cli::TOption;
using doc_testing::Between;
using doc_testing::HasName;
using doc_testing::LinesOf;
using doc_testing::NamesOf;
using doc_testing::ReadFile;
using doc_testing::Roff;
using doc_testing::TypedOptions;
using graphics::TFileKindInfo;

constexpr TLanguage kLanguages[] = {TLanguage::English, TLanguage::German};

bool IsRead(const TFileKindInfo& kind) {
  return cli::ReadByExtension(kind) || cli::ReadByContent(kind);
}

// ---- The words on each file kind -------------------------------------------

TEST(KindManualTest, EveryKindReadOrWrittenHasWordsInBothLanguagesAndNoOtherHas) {
  for (const TFileKindInfo& kind : graphics::FileKinds()) {
    const std::string extension(kind.Extensions[0]);
    const TKindManual* manual = cli::KindManualOf(kind.Kind);
    if (!IsRead(kind) && !kind.ToolWrites) {
      EXPECT_EQ(manual, nullptr) << extension << " is neither read nor written";
      continue;
    }
    ASSERT_NE(manual, nullptr) << extension;
    for (const TLanguage language : kLanguages) {
      EXPECT_EQ(!manual->Reads.In(language).empty(), IsRead(kind)) << extension;
      EXPECT_EQ(!manual->Writes.In(language).empty(), kind.ToolWrites) << extension;
    }
    for (const TBothLanguages* words : {&manual->Reads, &manual->Writes}) {
      if (!words->English.empty()) {
        EXPECT_NE(words->English, words->German) << extension << ": the German words are English";
      }
    }
    if (cli::ReadByContent(kind)) {
      EXPECT_FALSE(manual->Name.empty()) << extension;
    }
  }
}

// A .jps or .mpo output is a pair whether --pair is given or not, so its
// entry names the option.
TEST(KindManualTest, PairTypesAndOnlyThemNameThePairOption) {
  for (const TFileKindInfo& kind : graphics::FileKinds()) {
    if (!kind.ToolWrites) continue;
    const bool pair = formats::IsPairType(formats::OutputTypeOfKind(kind.Kind));
    const TKindManual* manual = cli::KindManualOf(kind.Kind);
    ASSERT_NE(manual, nullptr) << kind.Extensions[0];
    for (const TLanguage language : kLanguages) {
      EXPECT_EQ(HasName(std::string(manual->Writes.In(language)), "\\-\\-pair"), pair)
          << kind.Extensions[0];
    }
  }
}

// ---- What the build wrote --------------------------------------------------

struct PageCase {
  const char* Name;
  TLanguage Language;
  const char* Path;
  const char* Inputs;  // the headings around the lists of file kinds
  const char* Outputs;
  const char* Options;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.Name; }

// Each list entry is ".TP", then its tag as one request line; font changes
// inside it ("\fIN\fR") become spaces.
std::string TagsOf(const std::string& text) {
  const std::vector<std::string> lines = LinesOf(text);
  std::string tags;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == ".TP") tags += lines[i + 1] + '\n';
  }
  for (std::size_t at; (at = tags.find("\\f")) != std::string::npos;) tags.replace(at, 3, " ");
  return tags;
}

class ManPageTest : public testing::TestWithParam<PageCase> {
 protected:
  std::string Page() const { return ReadFile(GetParam().Path); }
};

TEST_P(ManPageTest, ListsEveryInputTypeByExtensionOrByName) {
  const std::string tags = TagsOf(Between(Page(), GetParam().Inputs, GetParam().Outputs));
  ASSERT_FALSE(tags.empty()) << "no list under " << GetParam().Inputs;
  for (const TFileKindInfo& kind : graphics::FileKinds()) {
    for (const std::string_view extension : kind.Extensions) {
      if (extension.empty()) continue;
      EXPECT_EQ(HasName(tags, "." + std::string(extension)), cli::ReadByExtension(kind))
          << extension;
    }
    if (const TKindManual* manual = cli::KindManualOf(kind.Kind); manual && !manual->Name.empty()) {
      EXPECT_EQ(HasName(tags, ".B " + std::string(manual->Name), "\n"), cli::ReadByContent(kind))
          << manual->Name;
    }
  }
}

TEST_P(ManPageTest, ListsEveryOutputExtensionAndNoOther) {
  const std::string tags = TagsOf(Between(Page(), GetParam().Outputs, GetParam().Options));
  ASSERT_FALSE(tags.empty()) << "no list under " << GetParam().Outputs;
  for (const formats::TExtension& extension : formats::kOutputExtensions) {
    EXPECT_TRUE(HasName(tags, "." + std::string(extension.Name))) << extension.Name;
  }
  for (const TFileKindInfo& kind : graphics::FileKinds()) {
    if (kind.ToolWrites) continue;
    for (const std::string_view extension : kind.Extensions) {
      if (extension.empty()) continue;
      EXPECT_FALSE(HasName(tags, "." + std::string(extension))) << extension;
    }
  }
}

// The names bold, the value in the page's language: --out-dir ORDNER.
TEST_P(ManPageTest, HasAnOptionsEntryForEveryOption) {
  const std::string entries = TagsOf(Between(Page(), GetParam().Options, "\n.SH "));
  for (const TOption* option : TypedOptions()) {
    for (const std::string& name : NamesOf(*option)) {
      EXPECT_TRUE(HasName(entries, Roff(name))) << name;
    }
    const std::string value(option->ValueName.In(GetParam().Language));
    if (!value.empty()) {
      EXPECT_TRUE(HasName(entries, value)) << cli::LongName(*option);
    }
  }
  EXPECT_NE(entries.find(".B \\-\\-\n"), std::string::npos) << "no entry for --";
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ManPageTest,
    testing::Values(PageCase{"English", TLanguage::English, STEREO_SPLIT_MAN_PAGE, ".SS Inputs\n",
                             ".SS Outputs\n", ".SH OPTIONS\n"},
                    PageCase{"German", TLanguage::German, STEREO_SPLIT_MAN_PAGE_DE,
                             ".SS Eingaben\n", ".SS Ausgaben\n", ".SH OPTIONEN\n"}),
    [](const auto& info) { return info.param.Name; });

// ---- The German pages as translations --------------------------------------

// The requests that make a page's outline: its sections, entries,
// paragraphs and examples.
std::vector<std::string> OutlineOf(const std::string& page) {
  std::vector<std::string> outline;
  for (const std::string& line : LinesOf(page)) {
    const std::string request = line.substr(0, line.find(' '));
    for (const char* kept : {".TH", ".SH", ".SS", ".TP", ".PP", ".RS", ".RE", ".EX", ".EE"}) {
      if (request == kept) outline.push_back(request);
    }
  }
  return outline;
}

struct TranslationCase {
  const char* Name;
  const char* English;
  const char* German;
};

void PrintTo(const TranslationCase& c, std::ostream* os) { *os << c.Name; }

class TranslationTest : public testing::TestWithParam<TranslationCase> {};

// A section, an entry or an example left out of the translation, or one it
// has beyond the English page, changes the outline.
TEST_P(TranslationTest, HasTheEnglishPagesOutline) {
  const std::vector<std::string> english = OutlineOf(ReadFile(GetParam().English));
  ASSERT_FALSE(english.empty());
  EXPECT_EQ(OutlineOf(ReadFile(GetParam().German)), english);
}

const TranslationCase kTranslations[] = {
    {"StereoSplit", STEREO_SPLIT_MAN_PAGE, STEREO_SPLIT_MAN_PAGE_DE},
#ifdef STEREO_MAN_PAGE
    {"Stereo", STEREO_MAN_PAGE, STEREO_MAN_PAGE_DE},
#endif
};

INSTANTIATE_TEST_SUITE_P(Pages, TranslationTest, testing::ValuesIn(kTranslations),
                         [](const auto& info) { return info.param.Name; });

}  // namespace

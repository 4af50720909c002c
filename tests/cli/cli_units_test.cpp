// The batch tool's pieces that need no process: translating the picture
// library's messages, choosing the language, reading lists and shards, and
// telling output types by name.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "graphics/exceptions.h"
#include "messages.h"
#include "messages_de.h"
#include "messages_en.h"
#include "plan.h"

namespace {

// The %s and %d of a text, in order.
std::string Placeholders(const std::string& text) {
  std::string found;
  for (std::size_t at = 0; (at = text.find('%', at)) != std::string::npos; at += 2) {
    found += text.substr(at, 2);
  }
  return found;
}

std::vector<cli::TTranslation> LibraryTable() {
  return {std::begin(cli::english::kLibraryMessages), std::end(cli::english::kLibraryMessages)};
}

struct TranslationCase {
  const char* Name;
  std::string German;
  std::string English;
};

void PrintTo(const TranslationCase& c, std::ostream* os) { *os << c.Name; }

class TranslationTest : public testing::TestWithParam<TranslationCase> {};

TEST_P(TranslationTest, LibraryMessageBecomesItsEnglishCounterpart) {
  EXPECT_EQ(cli::TranslateLibraryMessage(GetParam().German, LibraryTable()), GetParam().English);
}

// The German texts are what the library's exceptions carry, so a change of
// wording there shows here.
INSTANTIATE_TEST_SUITE_P(
    Messages, TranslationTest,
    testing::Values(
        TranslationCase{"UnknownExtension",
                        graphics::EInvalidGraphic::UnknownExtension("jpg").Message(),
                        "Unknown picture file extension (.jpg)"},
        TranslationCase{"EmptyExtension", graphics::EInvalidGraphic::UnknownExtension("").Message(),
                        "Unknown picture file extension (.)"},
        TranslationCase{"CannotOpen", graphics::EFOpenError("/a b/kann nicht.bmp").Message(),
                        "Cannot open file /a b/kann nicht.bmp"},
        TranslationCase{"CannotCreate", graphics::EFCreateError("x.bmp").Message(),
                        "Cannot create file x.bmp"},
        TranslationCase{"ReadError", graphics::EReadError().Message(), "Stream read error"},
        TranslationCase{"WriteError", graphics::EWriteError().Message(), "Stream write error"},
        TranslationCase{"InvalidBitmap", graphics::EInvalidGraphic::InvalidBitmap().Message(),
                        "Bitmap image is not valid"},
        TranslationCase{"InvalidIcon", graphics::EInvalidGraphic::InvalidIcon().Message(),
                        "Invalid icon"},
        TranslationCase{"InvalidMetafile", graphics::EInvalidGraphic::InvalidMetafile().Message(),
                        "Metafile is not valid"},
        TranslationCase{"OutOfMemory", graphics::EOutOfMemory().Message(), "Out of memory"},
        TranslationCase{"OutOfResources", graphics::EOutOfResources().Message(),
                        "Out of system resources."},
        TranslationCase{"SystemError", graphics::EWin32Error(-5, "Zugriff. Code: 7.").Message(),
                        "System error. Code: -5.\nZugriff. Code: 7."},
        TranslationCase{"UnknownTextStays", "Irgendein Text %s", "Irgendein Text %s"}),
    [](const auto& info) { return info.param.Name; });

TEST(TranslationTableTest, EveryEnglishTextHasTheGermanPlaceholdersInOrder) {
  for (const cli::TTranslation& entry : LibraryTable()) {
    EXPECT_EQ(Placeholders(entry.English), Placeholders(entry.German)) << entry.German;
  }
}

// The tool's own texts: every one given in both languages, with the same
// placeholders in the same order, so no run shows a missing text or fills
// a value into the wrong place.
TEST(ToolTextsTest, BothLanguagesHaveEveryTextWithTheSamePlaceholders) {
  constexpr std::size_t kCount = sizeof(cli::TTexts) / sizeof(const char*);
  static_assert(sizeof(cli::TTexts) == kCount * sizeof(const char*));
  std::array<const char*, kCount> english{};
  std::array<const char*, kCount> german{};
  std::memcpy(english.data(), &cli::english::kTexts, sizeof(cli::TTexts));
  std::memcpy(german.data(), &cli::german::kTexts, sizeof(cli::TTexts));
  for (std::size_t i = 0; i < kCount; ++i) {
    ASSERT_NE(english[i], nullptr) << "text " << i;
    ASSERT_NE(german[i], nullptr) << "text " << i;
    EXPECT_EQ(Placeholders(english[i]), Placeholders(german[i])) << english[i];
  }
}

struct LocaleCase {
  const char* Name;
  const char* LcAll;
  const char* LcMessages;
  const char* Lang;
  cli::TLanguage Language;
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.Name; }

class LanguageOfTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(LanguageOfTest, FirstSetVariableDecides) {
  const LocaleCase& c = GetParam();
  EXPECT_EQ(cli::LanguageOf(c.LcAll, c.LcMessages, c.Lang), c.Language);
}

constexpr auto kDe = cli::TLanguage::German;
constexpr auto kEn = cli::TLanguage::English;

INSTANTIATE_TEST_SUITE_P(
    Variables, LanguageOfTest,
    testing::Values(LocaleCase{"None", nullptr, nullptr, nullptr, kEn},
                    LocaleCase{"De", nullptr, nullptr, "de", kDe},
                    LocaleCase{"DeWithTerritory", nullptr, nullptr, "de_LU.UTF-8", kDe},
                    LocaleCase{"DeWithCodeset", nullptr, nullptr, "de.UTF-8", kDe},
                    LocaleCase{"DeWithModifier", nullptr, nullptr, "de@euro", kDe},
                    LocaleCase{"LongerName", nullptr, nullptr, "dev", kEn},
                    LocaleCase{"Capitals", nullptr, nullptr, "DE_DE", kEn},
                    LocaleCase{"MessagesBeforeLang", nullptr, "en_US", "de_DE", kEn},
                    LocaleCase{"AllBeforeMessages", "de_DE", "en_US", nullptr, kDe},
                    LocaleCase{"EmptySkipped", "", "", "de_DE", kDe}),
    [](const auto& info) { return info.param.Name; });

struct ShardCase {
  const char* Name;
  const char* Text;
  bool Valid;
  unsigned Index;
  unsigned Count;
};

void PrintTo(const ShardCase& c, std::ostream* os) { *os << c.Name; }

class ShardTextTest : public testing::TestWithParam<ShardCase> {};

TEST_P(ShardTextTest, KOfNCountsFromOne) {
  const ShardCase& c = GetParam();
  unsigned index = 99;
  unsigned count = 99;
  ASSERT_EQ(cli::ParseShard(c.Text, index, count), c.Valid);
  if (c.Valid) {
    EXPECT_EQ(index, c.Index);
    EXPECT_EQ(count, c.Count);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, ShardTextTest,
                         testing::Values(ShardCase{"First", "1/4", true, 0, 4},
                                         ShardCase{"Last", "4/4", true, 3, 4},
                                         ShardCase{"Only", "1/1", true, 0, 1},
                                         ShardCase{"Zero", "0/4", false, 0, 0},
                                         ShardCase{"PastCount", "5/4", false, 0, 0},
                                         ShardCase{"NoCount", "1/", false, 0, 0},
                                         ShardCase{"NoSlash", "14", false, 0, 0},
                                         ShardCase{"Signed", "+1/4", false, 0, 0},
                                         ShardCase{"Blank", "1/4 ", false, 0, 0},
                                         ShardCase{"TooLarge", "1/99999999999", false, 0, 0}),
                         [](const auto& info) { return info.param.Name; });

TEST(SplitListTest, NamesKeepBlanksAndNewlinesOnlyWithNul) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(cli::SplitList("a b\n\nc\n", false), (Names{"a b", "c"}));
  EXPECT_EQ(cli::SplitList("unterminated", false), (Names{"unterminated"}));
  EXPECT_EQ(cli::SplitList(std::string("x\ny\0\0z", 6), true), (Names{"x\ny", "z"}));
  EXPECT_EQ(cli::SplitList("", true), Names{});
  // No file name holds a NUL: such a list of lines is refused whole.
  EXPECT_EQ(cli::SplitList(std::string("x\0y\n", 4), false), std::nullopt);
}

struct TypeCase {
  const char* Name;
  cli::TOutputType Type;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.Name; }

class OutputTypeTest : public testing::TestWithParam<TypeCase> {};

TEST_P(OutputTypeTest, ByExtensionWithoutRegardToCase) {
  EXPECT_EQ(cli::OutputTypeOf(GetParam().Name), GetParam().Type);
}

INSTANTIATE_TEST_SUITE_P(Names, OutputTypeTest,
                         testing::Values(TypeCase{"a.bmp", cli::TOutputType::Bmp},
                                         TypeCase{"dir.png/noextension", cli::TOutputType::Bmp},
                                         TypeCase{"A.PNG", cli::TOutputType::Png},
                                         TypeCase{"a.jpg", cli::TOutputType::Jpeg},
                                         TypeCase{"a.JpEg", cli::TOutputType::Jpeg},
                                         TypeCase{"a.tif", cli::TOutputType::Tiff},
                                         TypeCase{"a.tiff", cli::TOutputType::Tiff},
                                         TypeCase{"a.jps", cli::TOutputType::Jps},
                                         TypeCase{"a.mpo", cli::TOutputType::Mpo},
                                         TypeCase{"a.gif", cli::TOutputType::Unknown},
                                         TypeCase{"trailing.", cli::TOutputType::Bmp}),
                         [](const auto& info) {
                           std::string name = info.param.Name;
                           std::replace_if(
                               name.begin(), name.end(), [](char c) { return !std::isalnum(c); },
                               '_');
                           return name;
                         });

}  // namespace

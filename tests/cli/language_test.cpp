// The tool speaks German when the locale says so and English otherwise, in
// its help, its usage errors, the picture library's messages and its summary.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cli_fixtures.h"
#include "help.h"

namespace {

using namespace cli_testing;

// Locale holds the environment assignments given to the runs, and German the language expected of
// every text they print.
struct LanguageCase {
  const char* Name;
  std::vector<std::string> Locale;
  bool German;
};

// gtest finds this overload by argument-dependent lookup and shows the case name in a failure
// instead of a byte dump.
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.Name; }

class LanguageTest : public testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageTest, HelpUsageErrorsAndMessagesInOneLanguage) {
  const LanguageCase& c = GetParam();
  Workspace w;
  const std::string missing = w.In + "/missing.bmp";
  const RunOptions options{.Locale = c.Locale};

  const RunResult help = w.Run({"--help"}, options);
  const RunResult usage = w.Run({"--bogus"}, options);
  // The input is never created, so this run brings out both the message for a failed open and the
  // summary.
  const RunResult batch = w.Run({"--out-dir", w.Out, missing}, options);

  EXPECT_TRUE(help.Out.starts_with(c.German ? "Aufruf: stereo-split" : "Usage: stereo-split"))
      << help.Out;
  // Comparing with HelpText alone would also pass if it returned one text for both languages; the
  // literal prefix checked before rules that out.
  EXPECT_EQ(help.Out, cli::HelpText(c.German ? cli::TLanguage::German : cli::TLanguage::English));
  EXPECT_EQ(usage.Err, c.German ? "stereo-split: Unbekannte Option --bogus.\n"
                                : "stereo-split: Unknown option --bogus.\n");
  const std::string opened =
      c.German ? "Datei " + missing +
                     " kann nicht geöffnet werden: Datei oder Verzeichnis nicht gefunden."
               : "Cannot open file " + missing + ": No such file or directory.";
  // The English summary is spelled out because SummaryLine serves only the German branch; both
  // count 0 written, 0 skipped, 1 failed.
  EXPECT_EQ(batch.Err,
            ErrorLine(missing, opened) + "\n" +
                (c.German ? SummaryLine(0, 0, 1) : "stereo-split: 0 written, 0 skipped, 1 failed") +
                "\n");
}

// The order of precedence shows in the mixed cases: LC_MESSAGES wins over LANG=en_GB, and an empty
// LC_ALL falls through to LANG=de_CH.UTF-8. dev_XX starts with the letters "de" but is another
// language, so a bare prefix match would fail here.
INSTANTIATE_TEST_SUITE_P(
    Locales, LanguageTest,
    testing::Values(
        LanguageCase{"LcAllGerman", {"LC_ALL=de_DE.UTF-8"}, true},
        LanguageCase{"LcMessagesGerman", {"LC_MESSAGES=de_AT.UTF-8", "LANG=en_GB"}, true},
        LanguageCase{"LangGerman", {"LANG=de"}, true},
        LanguageCase{"EmptyLcAllCountsAsUnset", {"LC_ALL=", "LANG=de_CH.UTF-8"}, true},
        LanguageCase{"LcAllBeforeLang", {"LC_ALL=en_US.UTF-8", "LANG=de_DE.UTF-8"}, false},
        LanguageCase{"OnlyDeItselfIsGerman", {"LANG=dev_XX"}, false},
        LanguageCase{"CLocale", {"LC_ALL=C"}, false}, LanguageCase{"NoLocaleAtAll", {}, false}),
    [](const auto& info) { return info.param.Name; });

}  // namespace

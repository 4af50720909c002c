#pragma once
// Every text the batch tool shows, in the user's language. The texts
// themselves live in messages_en.h and messages_de.h, one file a language;
// placeholders are %s (a name or a value) and %d (a number).

#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct TTexts {
  const char* Help;  // the whole --help text
  // Usage errors, each printed as "stereo-split: TEXT."
  const char* UnknownOption;        // %s: the option
  const char* MissingValue;         // %s: the option
  const char* BadCommandLine;       // what the parser could not read, no detail
  const char* WrongSingleCount;     // %d: the number of files given
  const char* WrongPairCount;       // %d: the number of files given
  const char* NoInputs;             // --out-dir with nothing to read
  const char* NeedsOutDir;          // %s: the option
  const char* QuietAndVerbose;      // -q together with -v
  const char* BadJobs;              // %d: the most, %s: the value given
  const char* BadQuality;           // %s: the value given
  const char* BadShard;             // %s: the value given
  const char* BadMemory;            // %s: the value given
  const char* FormatWithoutTarget;  // --format with named outputs
  const char* StdinInBatch;         // INPUT - with --out-dir
  const char* StdoutNeedsPair;      // OUTPUT - without --pair
  const char* ListUnreadable;       // %s: the list file
  const char* ListTooLong;          // %s: the list file
  const char* ListHoldsNul;         // %s: the list file, read as lines
  // Refusals before any work, printed as "stereo-split: NAME: TEXT."
  const char* UnknownOutputType;  // %s: the extension
  const char* PairTypeAsFrame;    // %s: the extension
  const char* NotInThisBuild;     // %s: the output type or option
  const char* OutDirMissing;      // %s: the folder
  const char* OutDirNotFolder;    // %s: the folder
  const char* OutputTaken;        // %s: the output, then the input that writes it already
  const char* OutputIsInput;      // %s: the output
  // While working.
  const char* StdinTooLarge;
  const char* NeedsMoreMemory;  // %s: what the picture needs, %s: the budget
  const char* Written;      // %s: the file (-v)
  const char* Summary;      // %d written, %d skipped, %d failed
  const char* Interrupted;  // %s: the signal's name, as SIGINT
};

// The picture library's German texts and what the English tool shows for
// them, placeholders in the same order.
struct TTranslation {
  const char* German;
  const char* English;
};

enum class TLanguage { English, German };

// German when the first of LC_ALL, LC_MESSAGES, LANG that is set and not
// empty is "de" or starts with "de_" (or "de." / "de@"); English otherwise.
TLanguage LanguageOf(const char* lcAll, const char* lcMessages, const char* lang);
// Reads the environment once and chooses the texts for the whole run.
void ChooseLanguageFromEnvironment();
void ChooseLanguage(TLanguage language);
const TTexts& Texts();

// Fills %s and %d in order with `values` (already formatted).
std::string Format(std::string_view pattern, const std::vector<std::string>& values);

// A message of the picture library as this run shows it: unchanged in
// German, its English counterpart in English. Unknown texts stay as they are.
std::string LocalLibraryMessage(const std::string& german);
// The same against a given table, for the tests.
std::string TranslateLibraryMessage(const std::string& german,
                                    const std::vector<TTranslation>& table);

}  // namespace cli

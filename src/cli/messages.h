#pragma once
// Every text the batch tool shows, in the user's language. The texts
// themselves live in messages_en.h and messages_de.h, one file a language;
// placeholders are %s (a name or a value) and %d (a number).

#include <string>
#include <string_view>
#include <vector>

#include "graphics/exceptions.h"
#include "graphics/message.h"

namespace cli {

struct TTexts {
  // --help: the usage and what the tool does, up to the heading of the
  // options, whose lines come from the option table; then the exit statuses.
  const char* HelpUsage;
  const char* HelpExitStatus;
  // Usage errors, each printed as "stereo-split: TEXT."
  const char* UnknownOption;        // %s: the option
  const char* MissingValue;         // %s: the option
  const char* BadCommandLine;       // what the parser could not read, no detail
  const char* WrongSingleCount;     // %s: FilesGiven's words for the count
  const char* WrongPairCount;       // %s: FilesGiven's words for the count
  const char* OneFileGiven;         // the count when it is 1
  const char* FilesGiven;           // %d: any other count
  const char* NoInputs;             // --out-dir with nothing to read
  const char* NeedsOutDir;          // %s: the option
  const char* NeedsPair;            // %s: the option
  const char* QuietAndVerbose;      // -q together with -v
  const char* BadJobs;              // %d: the most, %s: the value given
  const char* BadQuality;           // %s: the value given
  const char* BadCrf;               // %s: the value given
  const char* BadShard;             // %s: the value given
  const char* BadMemory;            // %s: the value given
  const char* BadAnaglyph;          // %s: the schemes, %s: the value given
  const char* BadLayout;            // %s: the value given
  const char* FormatWithoutTarget;  // --format with named outputs
  const char* StdinInBatch;         // INPUT - with --out-dir
  const char* StdoutNeedsPair;      // OUTPUT - without --pair
  const char* StdoutIsTerminal;     // OUTPUT - on a terminal
  const char* DepthNeedsName;       // --depth with OUTPUT -
  const char* ListUnreadable;       // %s: the list file
  const char* ListTooLong;          // %s: the list file
  const char* ListHoldsNul;         // %s: the list file, read as lines
  // Refusals before any work, printed as "stereo-split: NAME: TEXT."
  const char* UnknownOutputType;  // %s: the extension
  const char* PairTypeAsFrame;    // %s: the extension
  const char* MpoHasNoLayout;     // --layout for a .mpo output
  const char* FilmBesidePicture;  // a film output beside a picture output
  const char* DepthOfFilm;        // --depth with film outputs
  const char* NotInThisBuild;     // %s: the output type or option
  const char* ColourUnloadable;   // %s: what the dynamic loader said
  const char* OutDirMissing;      // %s: the folder
  const char* OutDirNotFolder;    // %s: the folder
  const char* OutsideBase;        // %s: the folder --base names
  const char* OutputTaken;        // %s: the output, then the input that writes it already
  const char* OutputIsInput;      // %s: the output
  // While working.
  const char* Written;        // %s: the file (-v)
  const char* SchemeFound;    // %s: the input, %s: the scheme --anaglyph auto found (-v)
  const char* NoSchemeFound;  // %s: the input, %s: the scheme taken instead (-v)
  const char* Summary;        // %d written, %d skipped, %d failed
  const char* FramesDone;     // %s: a film's frames written so far (the bar)
  const char* TimeLeft;       // %s: minutes and seconds, as 3:07 (the bar)
  const char* Interrupted;    // %s: the signal's name, as SIGINT
};

// The tool's own failures while working on an input, thrown as
// EToolFailure; their words are in both language files.
namespace failures {
inline constexpr graphics::TMessageId kStdinTooLarge{"StdinTooLarge", nullptr};
// %s: what the colour module said.
inline constexpr graphics::TMessageId kColourFailed{"ColourFailed", nullptr};
// %s: what the picture needs, %s: what the whole run may use.
inline constexpr graphics::TMessageId kNeedsMoreMemory{"NeedsMoreMemory", nullptr};
// Films. %s: what the dynamic loader said.
inline constexpr graphics::TMessageId kFilmUnloadable{"FilmUnloadable", nullptr};
// %s: FFmpeg's words.
inline constexpr graphics::TMessageId kFilmUnreadable{"FilmUnreadable", nullptr};
// %s: the film's time as H:MM:SS.mmm, %s: FFmpeg's words.
inline constexpr graphics::TMessageId kFilmDamagedAt{"FilmDamagedAt", nullptr};
// %s: FFmpeg's words.
inline constexpr graphics::TMessageId kFilmDamaged{"FilmDamaged", nullptr};
inline constexpr graphics::TMessageId kNoVideoStream{"NoVideoStream", nullptr};
// %s: FFmpeg's words.
inline constexpr graphics::TMessageId kFilmUndecodable{"FilmUndecodable", nullptr};
// %s: FFmpeg's words.
inline constexpr graphics::TMessageId kFilmFailed{"FilmFailed", nullptr};
inline constexpr graphics::TMessageId kFilmNeedsFilmOutputs{"FilmNeedsFilmOutputs", nullptr};
inline constexpr graphics::TMessageId kPictureIsNoFilm{"PictureIsNoFilm", nullptr};
// %s: what the film needs, %s: what the whole run may use.
inline constexpr graphics::TMessageId kFilmNeedsMoreMemory{"FilmNeedsMoreMemory", nullptr};
inline constexpr const graphics::TMessageId* kAll[] = {
    &kStdinTooLarge,      &kColourFailed,  &kNeedsMoreMemory,      &kFilmUnloadable,
    &kFilmUnreadable,     &kFilmDamagedAt, &kFilmDamaged,          &kNoVideoStream,
    &kFilmUndecodable,    &kFilmFailed,    &kFilmNeedsFilmOutputs, &kPictureIsNoFilm,
    &kFilmNeedsMoreMemory};
}  // namespace failures

class EToolFailure : public graphics::Exception {
 public:
  using Exception::Exception;
};

// A message id's words in one language, placeholders as the id's German.
struct TMessageText {
  const graphics::TMessageId* Id;
  const char* Text;
};

// An error number's words in German.
struct TOsErrorText {
  int Error;
  const char* Text;
};

enum class TLanguage { English, German };

// German when the first of LC_ALL, LC_MESSAGES, LANG that is set and not
// empty is "de" or starts with "de_" (or "de." / "de@"); English otherwise.
TLanguage LanguageOf(const char* lcAll, const char* lcMessages, const char* lang);
// Reads the environment once and chooses the texts for the whole run.
void ChooseLanguageFromEnvironment();
void ChooseLanguage(TLanguage language);
TLanguage ChosenLanguage();
const TTexts& Texts();

// Fills %s and %d in order with `values` (already formatted).
std::string Format(std::string_view pattern, const std::vector<std::string>& values);

// A failure in `language`: the id's words with its values, each value
// holding a control character quoted as the shell would, then ": " and the
// OS error's words when there is one. In German the picture library's own
// text stands wherever messages_de.h has none.
std::string MessageText(const graphics::TMessage& message, TLanguage language);
// The same in this run's language.
std::string LocalMessage(const graphics::TMessage& message);

// The system's words for an errno: in English the C library's own (those of
// the C locale, whatever the environment says); in German those of
// messages_de.h for the common ones, and the English words for the rest.
std::string OsErrorText(int error, TLanguage language);

// `name` as it is, or in the shell's $'...' quoting when it holds a control
// character, so that a report line stays one line that a shell reads back.
std::string ShellQuoted(std::string_view name);

// A message as the tool's one line ends it: with a full stop, unless it ends
// with one, or with '!' or '?', already. (The window's error box keeps the
// picture library's own rule, which leaves "(.gif)" without one.)
std::string AsSentence(const std::string& message);

}  // namespace cli

// The batch tool's pieces that need no process: putting failures into
// words, choosing the language, reading lists and shards, and telling
// output types by name.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_line.h"
#include "formats/errors.h"
#include "formats/exceptions.h"
#include "formats/messages.h"
#include "graphics/exceptions.h"
#include "graphics/messages.h"
#include "messages.h"
#include "messages_de.h"
#include "messages_en.h"
#include "plan.h"

// POSIX leaves this declaration to the program. It hands the test's own environment on to bash.
extern char** environ;

namespace {

// The %s and %d of a text, in order.
std::string Placeholders(const std::string& text) {
  std::string found;
  // Each step passes over the percent sign and the character after it, so "%%" counts as one pair
  // and its second sign starts no new one. "%s: %d" gives "%s%d".
  for (std::size_t at = 0; (at = text.find('%', at)) != std::string::npos; at += 2) {
    found += text.substr(at, 2);
  }
  return found;
}

// One failure and its expected words. Throw is a function because the exception has to arise
// inside the test's try block, not while the table is built. Name becomes part of the test's name,
// so it must be unique and hold only letters, digits or underscores.
struct MessageCase {
  const char* Name;
  std::function<void()> Throw;
  std::string English;
  std::string German;
};

// GoogleTest finds this by argument type and prints the name in place of the structure's bytes.
// The other case types have one for the same reason.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.Name; }

class MessageTextTest : public testing::TestWithParam<MessageCase> {};

// The failure goes the way of the batch tool's report: thrown, turned into
// a message in the catch block, put into words when printed.
TEST_P(MessageTextTest, SaysTheSameInBothLanguages) {
  const MessageCase& c = GetParam();
  graphics::TMessage message;
  try {
    c.Throw();
    FAIL() << "nothing thrown";
  } catch (...) {
    // This has to stand in the catch block, the only place where there is a current exception. The
    // message is used after the block, when the exception may be gone, so it must not depend on
    // the exception's storage.
    message = graphics::MessageOfCurrentException();
  }
  EXPECT_EQ(cli::MessageText(message, cli::TLanguage::English), c.English);
  EXPECT_EQ(cli::MessageText(message, cli::TLanguage::German), c.German);
}

// Failure cannot be deduced and is named at the call. The arguments are copied into the closure
// and the exception is built anew at each throw. A string literal is kept as a pointer, which is
// fine as literals last for the whole run.
template <class Failure, class... Args>
std::function<void()> Throws(Args... args) {
  return [=] { throw Failure(args...); };
}

// Takes failures that are made by a named function such as InvalidBitmap. The parameter is the
// base class by value, so what is thrown is a plain graphics::Exception whatever class was passed
// in: these cases check the message it carries, not its class.
std::function<void()> Throws(graphics::Exception failure) {
  return [=] { throw failure; };
}

// Error number 0 stands for no known cause, and the text then ends without a colon and reason.
// PercentInName has placeholders inside the file name, which would be filled or lost if inserted
// values were searched again. ControlCharacterInName expects the same quoting that ShellQuoted
// gives. ResourcesInTheSystemsWords brings its own text, which stays as it is in both languages.
INSTANTIATE_TEST_SUITE_P(
    Failures, MessageTextTest,
    testing::Values(
        MessageCase{"UnknownExtension", Throws(graphics::EInvalidGraphic::UnknownExtension("jpg")),
                    "Unknown picture file extension (.jpg)",
                    "Unbekannte Bilddateierweiterung (.jpg)"},
        MessageCase{"Missing", Throws<graphics::EFOpenError>("/a b/kann nicht.bmp", ENOENT),
                    "Cannot open file /a b/kann nicht.bmp: No such file or directory",
                    "Datei /a b/kann nicht.bmp kann nicht geöffnet werden: Datei oder Verzeichnis "
                    "nicht gefunden"},
        MessageCase{"Folder", Throws<graphics::EFOpenError>("in", EISDIR),
                    "Cannot open file in: Is a directory",
                    "Datei in kann nicht geöffnet werden: Ist ein Verzeichnis"},
        MessageCase{"NoCauseGiven", Throws<graphics::EFOpenError>("/dev/tty", 0),
                    "Cannot open file /dev/tty", "Datei /dev/tty kann nicht geöffnet werden"},
        MessageCase{"PercentInName", Throws<graphics::EFOpenError>("/tmp/%s%d.bmp", 0),
                    "Cannot open file /tmp/%s%d.bmp",
                    "Datei /tmp/%s%d.bmp kann nicht geöffnet werden"},
        MessageCase{"ControlCharacterInName", Throws<graphics::EFOpenError>("a\rb.bmp", ENOENT),
                    "Cannot open file $'a\\rb.bmp': No such file or directory",
                    "Datei $'a\\rb.bmp' kann nicht geöffnet werden: Datei oder Verzeichnis nicht "
                    "gefunden"},
        MessageCase{"PermissionDenied", Throws<graphics::EFCreateError>("x.bmp", EACCES),
                    "Cannot create file x.bmp: Permission denied",
                    "Datei x.bmp kann nicht erstellt werden: Keine Berechtigung"},
        MessageCase{"ReadOnlyPlace", Throws<graphics::EFCreateError>("/usr/x.bmp", EROFS),
                    "Cannot create file /usr/x.bmp: Read-only file system",
                    "Datei /usr/x.bmp kann nicht erstellt werden: Dateisystem nur lesbar"},
        MessageCase{"ReadFails", Throws<graphics::EReadError>(EIO),
                    "Stream read error: Input/output error",
                    "Stream-Read-Fehler: Eingabe-/Ausgabefehler"},
        MessageCase{"FileEndsEarly", Throws<graphics::EReadError>(), "Stream read error",
                    "Stream-Read-Fehler"},
        MessageCase{"WriteWithoutFile", Throws<graphics::EWriteError>(), "Stream write error",
                    "Stream-Write-Fehler"},
        MessageCase{"DiskFull", Throws<graphics::EWriteError>("out/l.png", ENOSPC),
                    "Cannot write file out/l.png: No space left on device",
                    "Datei out/l.png kann nicht geschrieben werden: Auf dem Gerät ist kein "
                    "Speicherplatz mehr verfügbar"},
        MessageCase{"QuotaExceeded", Throws<graphics::EWriteError>("l.bmp", EDQUOT),
                    "Cannot write file l.bmp: Disk quota exceeded",
                    "Datei l.bmp kann nicht geschrieben werden: Der zugewiesene Plattenplatz "
                    "(Quota) ist überschritten"},
        MessageCase{"FileSizeLimit", Throws<graphics::EWriteError>("l.bmp", EFBIG),
                    "Cannot write file l.bmp: File too large",
                    "Datei l.bmp kann nicht geschrieben werden: Datei zu groß"},
        // Not among the German table's errors: the C library's English words.
        MessageCase{"UncommonError", Throws<graphics::EWriteError>("l.bmp", EXDEV),
                    "Cannot write file l.bmp: Invalid cross-device link",
                    "Datei l.bmp kann nicht geschrieben werden: Invalid cross-device link"},
        MessageCase{"InvalidBitmap", Throws(graphics::EInvalidGraphic::InvalidBitmap()),
                    "Bitmap image is not valid", "Bitmap ist ungültig"},
        MessageCase{"InvalidIcon", Throws(graphics::EInvalidGraphic::InvalidIcon()), "Invalid icon",
                    "Ungültiges Symbol"},
        MessageCase{"InvalidMetafile", Throws(graphics::EInvalidGraphic::InvalidMetafile()),
                    "Metafile is not valid", "Metadatei ist ungültig"},
        MessageCase{"OutOfMemory", Throws<graphics::EOutOfMemory>(), "Out of memory",
                    "Speicher reicht nicht aus"},
        MessageCase{"AllocationRefused", Throws<std::bad_alloc>(), "Out of memory",
                    "Speicher reicht nicht aus"},
        MessageCase{"OutOfResources", Throws<graphics::EOutOfResources>(),
                    "Out of system resources.", "Systemressourcen erschöpft."},
        MessageCase{"ResourcesInTheSystemsWords",
                    Throws<graphics::EOutOfResources>(std::string("Kein Speicher")),
                    "Kein Speicher", "Kein Speicher"},
        MessageCase{"SystemError",
                    Throws<graphics::EWin32Error>(-5, std::string("Zugriff. Code: 7.")),
                    "System error. Code: -5.\nZugriff. Code: 7.",
                    "Fehler von Win32. Code: -5.\nZugriff. Code: 7."},
        MessageCase{"UnknownFormat", [] { formats::ThrowUnknownFormat(); },
                    "Unknown picture format", "Unbekanntes Bildformat"},
        MessageCase{"Truncated", [] { formats::ThrowTruncated("PNG"); }, "PNG file is truncated",
                    "PNG-Datei ist unvollständig"},
        MessageCase{"Corrupt", [] { formats::ThrowCorrupt("TIFF"); }, "TIFF file is corrupt",
                    "TIFF-Datei ist beschädigt"},
        MessageCase{"TooLarge", [] { formats::ThrowTooLarge("WebP"); }, "WebP picture is too large",
                    "WebP-Bild ist zu groß"},
        MessageCase{"Unsupported", [] { formats::ThrowUnsupported("JPEG"); },
                    "JPEG picture variant is not supported",
                    "JPEG-Bildvariante wird nicht unterstützt"},
        MessageCase{"TooLargeForJpeg", Throws(formats::EUnwritablePicture::TooLargeForJpeg()),
                    "The picture is too large for JPEG (at most 65500 x 65500 pixels)",
                    "Das Bild ist für JPEG zu groß (höchstens 65500 x 65500 Pixel)"},
        MessageCase{"TooLargeForWebp", Throws(formats::EUnwritablePicture::TooLargeForWebp()),
                    "The picture is too large for WebP (at most 16383 x 16383 pixels)",
                    "Das Bild ist für WebP zu groß (höchstens 16383 x 16383 Pixel)"},
        MessageCase{"EmptyPicture", Throws(formats::EUnwritablePicture::Empty()),
                    "An empty picture can only be saved as BMP",
                    "Ein leeres Bild kann nur als BMP gespeichert werden"},
        MessageCase{"StandardInputTooLarge",
                    Throws(cli::EToolFailure({&cli::failures::kStdinTooLarge, {}})),
                    "Standard input is larger than the largest picture",
                    "Die Standardeingabe ist größer als das größte Bild"},
        MessageCase{"ColourFailed",
                    Throws(cli::EToolFailure({&cli::failures::kColourFailed, {"no memory"}})),
                    "Colour recovery failed: no memory",
                    "Die Farbrückgewinnung ist fehlgeschlagen: no memory"},
        // The standard library's and OpenCV's own texts are English.
        MessageCase{"Foreign", Throws<std::length_error>("basic_string::_M_create"),
                    "Unexpected failure: basic_string::_M_create",
                    "Unerwarteter Fehler: basic_string::_M_create"},
        MessageCase{"NotAnException", [] { throw 42; }, "Unknown failure", "Unbekannter Fehler"}),
    [](const auto& info) { return info.param.Name; });

// Every message any part of the tool throws, from the lists its domains
// keep, beside what the tool's language files hold for it.
std::vector<const graphics::TMessageId*> AllMessageIds() {
  // Ids are told apart by address, so the lists hold pointers to the one object of each message. A
  // further domain with its own kAll must be added here, or the two table tests below will not
  // cover it.
  std::vector<const graphics::TMessageId*> ids(std::begin(graphics::messages::kAll),
                                               std::end(graphics::messages::kAll));
  ids.insert(ids.end(), std::begin(formats::messages::kAll), std::end(formats::messages::kAll));
  ids.insert(ids.end(), std::begin(cli::failures::kAll), std::end(cli::failures::kAll));
  return ids;
}

// Gives the text of the first entry for the id, or nullptr if the table has none. The array is
// taken by reference so that its length is deduced, which lets the two language tables differ in
// size.
template <std::size_t N>
const char* TextIn(const cli::TMessageText (&table)[N], const graphics::TMessageId* id) {
  for (const cli::TMessageText& entry : table) {
    if (entry.Id == id) return entry.Text;
  }
  return nullptr;
}

TEST(MessageTablesTest, EveryIdHasWordsInBothLanguagesWithTheSamePlaceholders) {
  for (const graphics::TMessageId* id : AllMessageIds()) {
    const char* english = TextIn(cli::english::kMessages, id);
    const char* german = TextIn(cli::german::kMessages, id);
    // The German table may leave out a message whose id carries its own German text. English has
    // no such fallback, so each id needs an entry there.
    if (german == nullptr) german = id->German;
    // These two stop the test at a missing text, because Placeholders would otherwise make a
    // string from a null pointer.
    ASSERT_NE(english, nullptr) << id->Name;
    ASSERT_NE(german, nullptr) << id->Name;
    EXPECT_EQ(Placeholders(english), Placeholders(german)) << id->Name;
  }
}

// The opposite direction to the test above: that one starts from the ids and looks for texts, this
// one starts from the entries and looks for ids. An entry for a message that has left its domain's
// list is found only here.
TEST(MessageTablesTest, TablesHoldOnlyKnownIdsEachOnce) {
  const std::vector<const graphics::TMessageId*> ids = AllMessageIds();
  std::set<const graphics::TMessageId*> seen;
  // The tables are arrays of possibly different lengths, thus different types. As spans they share
  // one type and can stand in the same list.
  for (const auto& table : {std::span<const cli::TMessageText>(cli::english::kMessages),
                            std::span<const cli::TMessageText>(cli::german::kMessages)}) {
    // An id may appear in both tables but only once in each, so the record starts afresh for each
    // table.
    seen.clear();
    for (const cli::TMessageText& entry : table) {
      EXPECT_TRUE(std::find(ids.begin(), ids.end(), entry.Id) != ids.end()) << entry.Id->Name;
      // The second part of insert's result is false when the id was there already. TextIn would
      // give only the first of two entries, so a duplicate's text would never be seen there.
      EXPECT_TRUE(seen.insert(entry.Id).second) << entry.Id->Name;
    }
  }
}

// The tool's own texts: every one given in both languages, with the same
// placeholders in the same order, so no run shows a missing text or fills
// a value into the wrong place.
TEST(ToolTextsTest, BothLanguagesHaveEveryTextWithTheSamePlaceholders) {
  // Treats the structure as a row of text pointers, so a text added to TTexts is checked without a
  // change here. This needs TTexts to have nothing but const char* members; the assertion below
  // refuses a size that is not a whole number of pointers.
  constexpr std::size_t kCount = sizeof(cli::TTexts) / sizeof(const char*);
  static_assert(sizeof(cli::TTexts) == kCount * sizeof(const char*));
  std::array<const char*, kCount> english{};
  std::array<const char*, kCount> german{};
  // Copying the bytes gives real pointer objects to index, which reading the structure through a
  // pointer to its first member would not properly allow.
  std::memcpy(english.data(), &cli::english::kTexts, sizeof(cli::TTexts));
  std::memcpy(german.data(), &cli::german::kTexts, sizeof(cli::TTexts));
  for (std::size_t i = 0; i < kCount; ++i) {
    // There is no member name to report, so a missing text is identified by its position in
    // TTexts, counted from 0.
    ASSERT_NE(english[i], nullptr) << "text " << i;
    ASSERT_NE(german[i], nullptr) << "text " << i;
    EXPECT_EQ(Placeholders(english[i]), Placeholders(german[i])) << english[i];
  }
}

// The three settings are in order of precedence. A nullptr stands for a variable that is not set,
// an empty string for one that is set to nothing.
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

// German needs exactly "de" in small letters, at the end or followed by a territory, codeset or
// modifier, so "dev" and "DE_DE" give English. The first variable with a value decides alone: with
// "en_US" for messages, a German LANG is not consulted. Empty values are passed over like unset
// ones.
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

// Raw is the name as it is on disk and Shown what is printed for it. The two are equal where no
// quoting is expected.
struct QuoteCase {
  const char* Name;
  std::string Raw;
  std::string Shown;
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.Name; }

// What bash makes of `word`, printed back as it is; nullopt without bash.
std::optional<std::string> AsBashReadsIt(const std::string& word) {
  // The child writes into out[1] and the test reads from out[0].
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These actions run in the child in the order they are added: the pipe's write end becomes
  // standard output, then the read end, which the child does not need, is closed.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // The word goes into the script as it stands, since bash's own parsing is what is being tested.
  // The format %s adds no newline, so the output can be compared byte for byte. An unquoted blank
  // would split the word in two and be lost from the output.
  std::string script = "printf %s " + word;
  char bash[] = "bash";
  char dashC[] = "-c";
  char* argv[] = {bash, dashC, script.data(), nullptr};
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, "bash", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end before reading. While any copy is open, read waits for
  // more data and never reports the end.
  close(out[1]);
  std::string text;
  char buffer[256];
  // Without a child there is nothing to read. Otherwise the loop ends at 0, the end of the output,
  // or at -1, an error.
  for (ssize_t got; started == 0 && (got = read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(out[0]);
  int status = 0;
  // A missing bash can show as an error from the spawn call or as a child that exits with 127, and
  // both end in nullopt. The child is waited for only if it was started, and after the reading,
  // because a child blocked on a full pipe could not exit.
  if (started != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return text;
}

class ShellQuotedTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(ShellQuotedTest, OnlyControlCharactersAreQuotedAndBashReadsThemBack) {
  const QuoteCase& c = GetParam();
  EXPECT_EQ(cli::ShellQuoted(c.Raw), c.Shown);
  // Names that are shown unchanged are not given to bash. The expected form of
  // BlanksAndQuotesStay, for example, would be read as several words and would not come back the
  // same.
  if (c.Shown == c.Raw) return;
  const auto read = AsBashReadsIt(c.Shown);
  if (!read) GTEST_SKIP() << "no bash to read the quoting back";
  EXPECT_EQ(*read, c.Raw);
}

// A control character puts the whole name into bash's $'...' form, and only there are quotes and
// backslashes escaped too. Characters without a short escape become three octal digits: 0x7f is
// 127, or 1 * 64 + 7 * 8 + 7, hence \177. Bytes of an umlaut are not control characters and stay
// in either form.
INSTANTIATE_TEST_SUITE_P(
    Names, ShellQuotedTest,
    testing::Values(QuoteCase{"Plain", "out/l.bmp", "out/l.bmp"},
                    QuoteCase{"BlanksAndQuotesStay", "a b 'c' \"d\"", "a b 'c' \"d\""},
                    QuoteCase{"UmlautStays", "Ärger.bmp", "Ärger.bmp"},
                    QuoteCase{"CarriageReturn", "a\r", "$'a\\r'"},
                    QuoteCase{"NewlineAndQuote", "new\nline's", "$'new\\nline\\'s'"},
                    QuoteCase{"TabAndBackslash", "tab\there\\", "$'tab\\there\\\\'"},
                    QuoteCase{"Escape", "\x1b[1mbold", "$'\\E[1mbold'"},
                    QuoteCase{"OtherControlInOctal", std::string("\x01x\x7f", 3), "$'\\001x\\177'"},
                    QuoteCase{"UmlautBesideControl", "Ä\n", "$'Ä\\n'"}),
    [](const auto& info) { return info.param.Name; });

// Text counts shards from one, Index from zero. Where Valid is false, Index and Count are not
// compared.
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
  // No valid case expects 99, so a result that was never written cannot pass for a right one.
  unsigned index = 99;
  unsigned count = 99;
  // A wrong verdict ends the test here, as the numbers mean nothing if the text was not accepted.
  ASSERT_EQ(cli::ParseShard(c.Text, index, count), c.Valid);
  if (c.Valid) {
    EXPECT_EQ(index, c.Index);
    EXPECT_EQ(count, c.Count);
  }
}

// "4/4" gives index 3 of 4, the highest index allowed, while "0/4" and "5/4" fall just outside on
// either side. The number must make up all of its part: a plus sign or a blank at the end is
// refused. 99999999999 is beyond a 32-bit unsigned, whose largest value is 4294967295, and has to
// be refused, not wrapped round.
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

// The second argument chooses the separator, NUL if true and newline if false. Empty names are
// dropped, and a last name counts even without a separator after it.
TEST(SplitListTest, NamesKeepBlanksAndNewlinesOnlyWithNul) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(cli::SplitList("a b\n\nc\n", false), (Names{"a b", "c"}));
  EXPECT_EQ(cli::SplitList("unterminated", false), (Names{"unterminated"}));
  // The length is given because a string made from the bare literal would stop at the first NUL.
  // The six characters are x, newline, y, two NULs and z: the newline stays inside the first name,
  // and the empty name between the NULs vanishes.
  EXPECT_EQ(cli::SplitList(std::string("x\ny\0\0z", 6), true), (Names{"x\ny", "z"}));
  // An empty list is a valid result with no names, which is different from the nullopt of a
  // refused one.
  EXPECT_EQ(cli::SplitList("", true), Names{});
  // No file name holds a NUL: such a list of lines is refused whole.
  EXPECT_EQ(cli::SplitList(std::string("x\0y\n", 4), false), std::nullopt);
}

// Name is both the path given to OutputTypeOf and the source of the test's name.
struct TypeCase {
  const char* Name;
  cli::TOutputType Type;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.Name; }

class OutputTypeTest : public testing::TestWithParam<TypeCase> {};

TEST_P(OutputTypeTest, ByExtensionWithoutRegardToCase) {
  EXPECT_EQ(cli::OutputTypeOf(GetParam().Name), GetParam().Type);
}

// Only the part after the last slash counts, so the dot in "dir.png/noextension" names no type. No
// extension, or a dot with nothing after it, means BMP, while an extension that is not known gives
// Unknown and does not fall back to BMP.
INSTANTIATE_TEST_SUITE_P(Names, OutputTypeTest,
                         testing::Values(TypeCase{"a.bmp", cli::TOutputType::Bmp},
                                         TypeCase{"dir.png/noextension", cli::TOutputType::Bmp},
                                         TypeCase{"A.PNG", cli::TOutputType::Png},
                                         TypeCase{"a.jpg", cli::TOutputType::Jpeg},
                                         TypeCase{"a.JpEg", cli::TOutputType::Jpeg},
                                         TypeCase{"a.tif", cli::TOutputType::Tiff},
                                         TypeCase{"a.tiff", cli::TOutputType::Tiff},
                                         TypeCase{"a.WebP", cli::TOutputType::WebP},
                                         TypeCase{"a.jps", cli::TOutputType::Jps},
                                         TypeCase{"a.mpo", cli::TOutputType::Mpo},
                                         TypeCase{"a.gif", cli::TOutputType::Unknown},
                                         TypeCase{"trailing.", cli::TOutputType::Bmp}),
                         [](const auto& info) {
                           std::string name = info.param.Name;
                           // GoogleTest accepts only letters, digits and underscores in a test's
                           // name, so "dir.png/noextension" becomes "dir_png_noextension". Two
                           // paths that differ only in such replaced characters would get the same
                           // name, which is not allowed.
                           std::replace_if(
                               name.begin(), name.end(), [](char c) { return !std::isalnum(c); },
                               '_');
                           return name;
                         });

}  // namespace

#include "command_line.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#include "formats/output_type.h"
#include "graphics/exceptions.h"
#include "help.h"
#include "memory_budget.h"
#include "messages.h"
#include "options.h"

namespace cli {
namespace {

// Far more threads than any machine has cores; beyond it only memory suffers.
constexpr unsigned kMostJobs = 4096;

unsigned DefaultJobs() { return std::max(1u, std::thread::hardware_concurrency()); }

// A usage error found after the parser is done, with its text already made.
struct UsageError {
  std::string Text;
};

std::string Number(long long value) { return std::to_string(value); }

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end && !text.empty();
}

bool ParseBounded(const std::string& text, unsigned low, unsigned high, unsigned& value) {
  return ParseNumber(text, value) && value >= low && value <= high;
}

// A list longer than this is not one a user made: /dev/zero, say.
constexpr std::size_t kMostListBytes = std::size_t{1} << 30;

std::string ReadAll(std::istream& in, const std::string& name) {
  std::string bytes;
  char chunk[1 << 16];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    const auto got = static_cast<std::size_t>(in.gcount());
    if (bytes.size() + got > kMostListBytes) {
      throw UsageError{Format(Texts().ListTooLong, {name})};
    }
    bytes.append(chunk, got);
  }
  if (in.bad()) throw UsageError{Format(Texts().ListUnreadable, {name})};
  return bytes;
}

// What the user typed for --files-from: the list file, or standard input.
std::string ReadList(const std::string& name) {
  if (name == kStandardStream) return ReadAll(std::cin, name);
  std::ifstream in(name, std::ios::binary);
  if (!in) throw UsageError{Format(Texts().ListUnreadable, {name})};
  return ReadAll(in, name);
}

// What CLI11 collects for each entry of the option table: a flag's state or
// a value's raw text, turned into CommandLine by TakeRaw.
struct RawOptions {
  std::array<bool, kOptionCount> Flags{};
  std::array<std::string, kOptionCount> Values;
  std::array<CLI::Option*, kOptionCount> Parsed{};

  static std::size_t At(TOptionId id) { return static_cast<std::size_t>(id); }
  bool Flag(TOptionId id) const { return Flags[At(id)]; }
  const std::string& Value(TOptionId id) const { return Values[At(id)]; }
  const CLI::Option* Of(TOptionId id) const { return Parsed[At(id)]; }
  bool Given(TOptionId id) const { return Of(id)->count() > 0; }
};

// "-j,--jobs" as CLI11 takes a list of names.
std::string NamesForParser(const TOption& option) {
  std::string names = ShortName(option);
  for (const std::string& name : {LongName(option), AliasName(option)}) {
    if (name.empty()) continue;
    if (!names.empty()) names += ',';
    names += name;
  }
  return names;
}

void AddOptions(CLI::App& app, RawOptions& raw) {
  for (const TOption& option : Options()) {
    if (option.Id == TOptionId::EndOfOptions) continue;
    const std::size_t at = RawOptions::At(option.Id);
    raw.Parsed[at] = option.Value == TValueKind::None
                         ? app.add_flag(NamesForParser(option), raw.Flags[at])
                         : app.add_option(NamesForParser(option), raw.Values[at]);
  }
}

void RequireOutDir(const CLI::Option* option, const CommandLine& options) {
  if (option->count() > 0 && !options.Batch) {
    throw UsageError{Format(Texts().NeedsOutDir, {option->get_name()})};
  }
}

// One rule for the pair types in every form: a .jps or .mpo output holds a
// pair, with or without --pair, as --format jps does with --out-dir. So
// INPUT OUTPUT.jps is the pair form; INPUT LEFT.jps RIGHT.jps stays refused.
void ImplyPair(CommandLine& options) {
  if (options.Batch || options.Pair || options.Files.size() != 2) return;
  const std::string& output = options.Files[1];
  const std::string named =
      output == kStandardStream ? "x." + options.Format.value_or("bmp") : output;
  if (formats::IsPairType(formats::OutputTypeOf(named))) options.Pair = true;
}

// CLI11 cannot say that the positionals mean different things in the three
// forms, nor speak German, so every rule beyond "which option takes a value"
// is checked here.
void CheckForm(const CommandLine& options) {
  const auto files = static_cast<long long>(options.Files.size());
  const TTexts& texts = Texts();
  if (options.Quiet && options.Verbose) throw UsageError{texts.QuietAndVerbose};
  // A batch's pair may come from --format alone; ImplyPair saw to the rest.
  const bool pair = options.Pair || (options.Batch && formats::IsPairType(formats::OutputTypeOf(
                                                          "x." + options.Format.value_or("bmp"))));
  if (options.Layout && !pair) throw UsageError{Format(texts.NeedsPair, {"--layout"})};
  if (options.Batch) {
    if (options.Files.empty()) throw UsageError{texts.NoInputs};
    if (std::find(options.Files.begin(), options.Files.end(), kStandardStream) !=
        options.Files.end()) {
      throw UsageError{texts.StdinInBatch};
    }
    return;
  }
  const std::string given =
      files == 1 ? texts.OneFileGiven : Format(texts.FilesGiven, {Number(files)});
  if (options.Pair && files != 2) throw UsageError{Format(texts.WrongPairCount, {given})};
  if (!options.Pair && files != 3) {
    throw UsageError{Format(texts.WrongSingleCount, {given})};
  }
  const bool toStdout = options.Files.back() == kStandardStream;
  if (!options.Pair && (toStdout || options.Files[1] == kStandardStream)) {
    throw UsageError{texts.StdoutNeedsPair};
  }
  if (options.Format && !toStdout) throw UsageError{texts.FormatWithoutTarget};
  // A picture's bytes would garble the terminal, as compressors refuse too.
  if (toStdout && ::isatty(STDOUT_FILENO)) throw UsageError{texts.StdoutIsTerminal};
  // The map is named after the first output, which standard output has no name for.
  if (options.Depth && options.Files[1] == kStandardStream) throw UsageError{texts.DepthNeedsName};
}

void TakeScheme(const std::string& name, CommandLine& options) {
  if (name == "auto") {
    options.DetectScheme = true;
  } else if (const frames::TNamedScheme* named = frames::FindNamedScheme(name)) {
    options.Scheme = named->Scheme;
  } else {
    std::string names;
    const auto choices = OptionOf(TOptionId::Anaglyph).Choices;
    for (std::size_t i = 0; i < choices.size(); ++i) {
      if (i > 0) names += ", ";
      names += choices[i];
    }
    // An empty value shows as the shell writes one, not as nothing at all.
    throw UsageError{Format(Texts().BadAnaglyph, {names, name.empty() ? "''" : ShellQuoted(name)})};
  }
}

void TakeRaw(const RawOptions& raw, CommandLine& options) {
  using Id = TOptionId;
  const TTexts& texts = Texts();
  options.Flip = raw.Flag(Id::Flip);
  options.Pair = raw.Flag(Id::Pair);
  options.Depth = raw.Flag(Id::Depth);
  options.Colour = raw.Flag(Id::Colour) || options.Depth;
  options.Strip = raw.Flag(Id::Strip);
  options.Lossless = raw.Flag(Id::Lossless);
  options.NoClobber = raw.Flag(Id::NoClobber);
  options.NulSeparated = raw.Flag(Id::Null);
  options.Quiet = raw.Flag(Id::Quiet);
  options.Verbose = raw.Flag(Id::Verbose);
  options.OutDir = raw.Value(Id::OutDir);
  if (raw.Given(Id::Base)) options.Base = raw.Value(Id::Base);
  const std::string& jobs = raw.Value(Id::Jobs);
  if (raw.Given(Id::Jobs) && !ParseBounded(jobs, 1, kMostJobs, options.Jobs)) {
    throw UsageError{Format(texts.BadJobs, {Number(kMostJobs), jobs})};
  }
  const std::string& memory = raw.Value(Id::Memory);
  if (raw.Given(Id::Memory)) {
    options.Memory = ParseSize(memory);
    if (!options.Memory) throw UsageError{Format(texts.BadMemory, {memory})};
  }
  const std::string& quality = raw.Value(Id::Quality);
  unsigned q = 0;
  if (raw.Given(Id::Quality)) {
    if (!ParseBounded(quality, 1, 100, q)) throw UsageError{Format(texts.BadQuality, {quality})};
    options.Quality = static_cast<int>(q);
  }
  const std::string& crf = raw.Value(Id::Crf);
  if (raw.Given(Id::Crf)) {
    unsigned factor = 0;
    if (!ParseBounded(crf, 0, 51, factor)) throw UsageError{Format(texts.BadCrf, {crf})};
    options.Crf = static_cast<int>(factor);
  }
  const std::string& shard = raw.Value(Id::Shard);
  if (raw.Given(Id::Shard) && !ParseShard(shard, options.ShardIndex, options.ShardCount)) {
    throw UsageError{Format(texts.BadShard, {shard})};
  }
  if (raw.Given(Id::Anaglyph)) TakeScheme(raw.Value(Id::Anaglyph), options);
  if (raw.Given(Id::Layout)) {
    const std::string& layout = raw.Value(Id::Layout);
    options.Layout = formats::PairLayoutNamed(layout);
    if (!options.Layout) throw UsageError{Format(texts.BadLayout, {layout})};
  }
  if (raw.Given(Id::Format)) {
    std::string ext = raw.Value(Id::Format);
    if (ext.starts_with('.')) ext.erase(0, 1);
    options.Format = ext;
  }
}

// CLI11's own texts are English and name its internals; ours say which
// option went wrong and speak the user's language.
std::string TextOf(const CLI::ParseError& error) {
  const std::string what = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
    return Format(Texts().MissingValue, {what.substr(0, what.find(':'))});
  }
  return Texts().BadCommandLine;
}

void PrintUsageError(const std::string& text) {
  std::fprintf(stderr, "stereo-split: %s\n", AsSentence(text).c_str());
}

}  // namespace

bool ParseShard(const std::string& text, unsigned& index, unsigned& count) {
  const auto slash = text.find('/');
  if (slash == std::string::npos) return false;
  unsigned k = 0;
  unsigned n = 0;
  if (!ParseNumber(std::string_view(text).substr(0, slash), k) ||
      !ParseNumber(std::string_view(text).substr(slash + 1), n) || k < 1 || k > n) {
    return false;
  }
  index = k - 1;
  count = n;
  return true;
}

std::optional<std::vector<std::string>> SplitList(const std::string& bytes, bool nulSeparated) {
  if (!nulSeparated && bytes.find('\0') != std::string::npos) return std::nullopt;
  const char separator = nulSeparated ? '\0' : '\n';
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find(separator, start);
    if (end == std::string::npos) end = bytes.size();
    if (end > start) names.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

ParseResult ParseCommandLine(int argc, const char* const* argv) {
  CLI::App app("", "stereo-split");
  app.set_help_flag();
  app.allow_extras();

  CommandLine options;
  options.Jobs = DefaultJobs();
  RawOptions raw;
  AddOptions(app, raw);
  app.add_option("FILES", options.Files);

  try {
    app.parse(argc, argv);
    if (raw.Flag(TOptionId::Help)) {
      std::fputs(HelpText(ChosenLanguage()).c_str(), stdout);
      return {std::nullopt, kExitSuccess};
    }
    if (raw.Flag(TOptionId::Version)) {
      std::fputs("stereo-split " STEREO_VERSION "\n", stdout);
      return {std::nullopt, kExitSuccess};
    }
    // With extras allowed, CLI11 leaves what it does not know here, in order.
    // CLI11 keeps the "--" that ends the options among them.
    for (const std::string& extra : app.remaining()) {
      if (extra != "--") throw UsageError{Format(Texts().UnknownOption, {extra})};
    }
    options.Batch = raw.Given(TOptionId::OutDir);
    for (const TOptionId id :
         {TOptionId::Jobs, TOptionId::FilesFrom, TOptionId::Shard, TOptionId::Base}) {
      RequireOutDir(raw.Of(id), options);
    }
    TakeRaw(raw, options);
    if (raw.Given(TOptionId::FilesFrom)) {
      const std::string& list = raw.Value(TOptionId::FilesFrom);
      options.FilesFrom = list;
      const auto listed = SplitList(ReadList(list), options.NulSeparated);
      if (!listed) throw UsageError{Format(Texts().ListHoldsNul, {list})};
      options.Files.insert(options.Files.end(), listed->begin(), listed->end());
    }
    ImplyPair(options);
    CheckForm(options);
  } catch (const CLI::ParseError& e) {
    PrintUsageError(TextOf(e));
    return {std::nullopt, kExitUsage};
  } catch (const UsageError& e) {
    PrintUsageError(e.Text);
    return {std::nullopt, kExitUsage};
  }
  return {options, kExitSuccess};
}

}  // namespace cli

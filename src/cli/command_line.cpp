#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#include "graphics/exceptions.h"
#include "memory_budget.h"
#include "messages.h"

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

// The raw strings as CLI11 collects them; turned into CommandLine by Check.
struct RawOptions {
  bool Help = false;
  bool Version = false;
  std::string Jobs;
  std::string Memory;
  std::string Quality;
  std::string Shard;
  std::string Format;
  std::string FilesFrom;
};

void RequireOutDir(const CLI::Option* option, const CommandLine& options) {
  if (option->count() > 0 && !options.Batch) {
    throw UsageError{Format(Texts().NeedsOutDir, {option->get_name()})};
  }
}

// CLI11 cannot say that the positionals mean different things in the three
// forms, nor speak German, so every rule beyond "which option takes a value"
// is checked here.
void CheckForm(const CommandLine& options) {
  const auto files = static_cast<long long>(options.Files.size());
  const TTexts& texts = Texts();
  if (options.Quiet && options.Verbose) throw UsageError{texts.QuietAndVerbose};
  if (options.Batch) {
    if (options.Files.empty()) throw UsageError{texts.NoInputs};
    if (std::find(options.Files.begin(), options.Files.end(), kStandardStream) !=
        options.Files.end()) {
      throw UsageError{texts.StdinInBatch};
    }
    return;
  }
  if (options.Pair && files != 2) throw UsageError{Format(texts.WrongPairCount, {Number(files)})};
  if (!options.Pair && files != 3) {
    throw UsageError{Format(texts.WrongSingleCount, {Number(files)})};
  }
  const bool toStdout = options.Files.back() == kStandardStream;
  if (!options.Pair && (toStdout || options.Files[1] == kStandardStream)) {
    throw UsageError{texts.StdoutNeedsPair};
  }
  if (options.Format && !toStdout) throw UsageError{texts.FormatWithoutTarget};
}

void TakeRaw(const RawOptions& raw, const CLI::Option* format, const CLI::Option* jobs,
             const CLI::Option* memory, const CLI::Option* quality, const CLI::Option* shard,
             CommandLine& options) {
  const TTexts& texts = Texts();
  if (jobs->count() > 0 && !ParseBounded(raw.Jobs, 1, kMostJobs, options.Jobs)) {
    throw UsageError{Format(texts.BadJobs, {Number(kMostJobs), raw.Jobs})};
  }
  if (memory->count() > 0) {
    options.Memory = ParseSize(raw.Memory);
    if (!options.Memory) throw UsageError{Format(texts.BadMemory, {raw.Memory})};
  }
  unsigned q = 0;
  if (quality->count() > 0) {
    if (!ParseBounded(raw.Quality, 1, 100, q)) {
      throw UsageError{Format(texts.BadQuality, {raw.Quality})};
    }
    options.Quality = static_cast<int>(q);
  }
  if (shard->count() > 0 && !ParseShard(raw.Shard, options.ShardIndex, options.ShardCount)) {
    throw UsageError{Format(texts.BadShard, {raw.Shard})};
  }
  if (format->count() > 0) {
    std::string ext = raw.Format;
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
  std::fprintf(stderr, "stereo-split: %s\n", graphics::WithFullStop(text).c_str());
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
  app.add_flag("-h,--help", raw.Help);
  app.add_flag("-V,--version", raw.Version);
  app.add_flag("--flip", options.Flip);
  app.add_flag("--pair", options.Pair);
  app.add_flag("--colour,--color", options.Colour);
  app.add_flag("-n,--no-clobber", options.NoClobber);
  app.add_flag("-0,--null", options.NulSeparated);
  app.add_flag("-q,--quiet", options.Quiet);
  app.add_flag("-v,--verbose", options.Verbose);
  CLI::Option* outDir = app.add_option("--out-dir", options.OutDir);
  CLI::Option* format = app.add_option("--format", raw.Format);
  CLI::Option* quality = app.add_option("--quality", raw.Quality);
  CLI::Option* jobs = app.add_option("-j,--jobs", raw.Jobs);
  CLI::Option* memory = app.add_option("--memory", raw.Memory);
  CLI::Option* filesFrom = app.add_option("--files-from", raw.FilesFrom);
  CLI::Option* shard = app.add_option("--shard", raw.Shard);
  app.add_option("FILES", options.Files);

  try {
    app.parse(argc, argv);
    if (raw.Help) {
      std::fputs(Texts().Help, stdout);
      return {std::nullopt, kExitSuccess};
    }
    if (raw.Version) {
      std::fputs("stereo-split " STEREO_VERSION "\n", stdout);
      return {std::nullopt, kExitSuccess};
    }
    // With extras allowed, CLI11 leaves what it does not know here, in order.
    // CLI11 keeps the "--" that ends the options among them.
    for (const std::string& extra : app.remaining()) {
      if (extra != "--") throw UsageError{Format(Texts().UnknownOption, {extra})};
    }
    options.Batch = outDir->count() > 0;
    for (const CLI::Option* option : {jobs, filesFrom, shard}) RequireOutDir(option, options);
    TakeRaw(raw, format, jobs, memory, quality, shard, options);
    if (filesFrom->count() > 0) {
      options.FilesFrom = raw.FilesFrom;
      const auto listed = SplitList(ReadList(raw.FilesFrom), options.NulSeparated);
      if (!listed) throw UsageError{Format(Texts().ListHoldsNul, {raw.FilesFrom})};
      options.Files.insert(options.Files.end(), listed->begin(), listed->end());
    }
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

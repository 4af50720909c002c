#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <thread>

namespace cli {
namespace {

constexpr char kDescription[] =
    "Splits red/cyan anaglyph pictures into two grey 32-bit BMP frames: the left one\n"
    "from the red channel, the right one from the blue channel.\n\n"
    "  stereo-split [--flip] INPUT LEFT RIGHT\n"
    "  stereo-split [--flip] [--jobs N] --out-dir DIR INPUT...\n";

// Far more threads than any machine has cores; beyond it only memory suffers.
constexpr unsigned kMostJobs = 4096;

unsigned DefaultJobs() { return std::max(1u, std::thread::hardware_concurrency()); }

// CLI11 cannot say that the positionals mean different things with and
// without --out-dir, so the two forms are told apart here.
void CheckForm(const CommandLine& options) {
  if (!options.Batch && options.Files.size() != 3) {
    throw CLI::ValidationError("INPUT LEFT RIGHT",
                               "without --out-dir exactly three files are expected, got " +
                                   std::to_string(options.Files.size()));
  }
}

}  // namespace

ParseResult ParseCommandLine(int argc, const char* const* argv) {
  CLI::App app(kDescription, "stereo-split");
  app.set_version_flag("--version", std::string("stereo-split ") + STEREO_VERSION);

  CommandLine options;
  options.Jobs = DefaultJobs();
  app.add_flag("--flip", options.Flip, "Exchange the frames before writing them");
  CLI::Option* outDir =
      app.add_option("--out-dir", options.OutDir,
                     "Write each INPUT as DIR/NAME-left.bmp and DIR/NAME-right.bmp")
          ->type_name("DIR");
  app.add_option("--jobs", options.Jobs, "Files worked on at once (default: all cores)")
      ->type_name("N")
      ->check(CLI::Range(1u, kMostJobs))
      ->needs(outDir);
  app.add_option("FILES", options.Files, "INPUT LEFT RIGHT, or the inputs with --out-dir")
      ->type_name("")
      ->required();

  try {
    app.parse(argc, argv);
    options.Batch = outDir->count() > 0;
    CheckForm(options);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return {std::nullopt, status == kExitSuccess ? kExitSuccess : kExitUsage};
  }
  return {options, kExitSuccess};
}

}  // namespace cli

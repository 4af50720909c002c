/*
 * Makes the inputs for the tool's process tests and gathers what a run leaves behind. Pictures go
 * from Anaglyph through Put into a workspace folder; after the run, FilesIn and LinesOf turn
 * folder and output into sets to compare with the expected names and lines.
 */
#include "cli_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/bmp_builder.h"

namespace cli_testing {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Anaglyph(std::uint32_t first, std::uint32_t second) {
  testing_support::BmpLayout layout;
  layout.Width = 2;
  layout.Height = 1;
  layout.PixelData = testing_support::PixelRows(24, 2, 1, {first, second});
  return testing_support::BuildBmp(layout);
}

// Filled at run time, so static data in other source files must not read it while being
// initialised.
const std::vector<std::uint8_t> kAnaglyph = Anaglyph(0xC8140A, 0x1E6496);

std::string Put(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  testing_support::WriteFile(path, bytes);
  return path;
}

std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  names.erase("stdout.txt");
  names.erase("stderr.txt");
  return names;
}

Lines LinesOf(const std::string& text) {
  EXPECT_TRUE(text.empty() || text.back() == '\n') << text;
  Lines lines;
  std::size_t start = 0;
  // Text after the last newline is not collected, hence the check above. "a\n\nb\n" gives "a", an
  // empty line and "b".
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.insert(text.substr(start, end - start));
  }
  return lines;
}

std::string ErrorLine(const std::string& input, const std::string& message) {
  return "stereo-split: " + input + ": " + message;
}

std::string SummaryLine(int written, int skipped, int failed) {
  return "stereo-split: " + std::to_string(written) + " geschrieben, " + std::to_string(skipped) +
         " übersprungen, " + std::to_string(failed) + " fehlgeschlagen";
}

// Root is declared before In and Out, so its folder exists when their paths are formed.
Workspace::Workspace() {
  fs::create_directory(In);
  fs::create_directory(Out);
}

}  // namespace cli_testing

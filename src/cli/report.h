#pragma once
// What the user sees while a run goes on: one line per failed input, on a
// terminal a bar of inputs done, with -v each file written, and at the end of
// a batch one summary line. Safe to call from every worker.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/message.h"

namespace cli {

struct ReportSettings {
  std::size_t Total = 0;  // inputs of this run, skipped ones included
  bool Batch = false;     // a bar (on a terminal) and a summary line
  bool Quiet = false;     // errors only
  bool Verbose = false;   // names every file written
};

class Report {
 public:
  explicit Report(const ReportSettings& settings);
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // Prints "stereo-split: INPUT: MESSAGE." in the user's language, the
  // input quoted for the shell when it holds a control character.
  void Failed(const std::string& input, const graphics::TMessage& message);
  void Written(const std::vector<std::string>& files);
  // With -v, the scheme --anaglyph auto found in `input`; empty: none, and
  // the input is taken as red-cyan.
  void SchemeFound(const std::string& input, std::string_view scheme);
  void Skipped(std::size_t count);
  // Ends the bar's line and prints the summary; call once after the last input.
  void Finish();
  // The run stops: nothing more is printed but this one line.
  void Interrupted(const std::string& line);

  bool AnyFailed() const;

 private:
  void Write(const std::string& text);
  void Done(const std::string& lines);
  std::string Bar() const;

  mutable std::mutex mutex_;
  const ReportSettings settings_;
  const bool showBar_;
  std::size_t written_ = 0;
  std::size_t skipped_ = 0;
  std::size_t failed_ = 0;
  bool interrupted_ = false;
};

}  // namespace cli

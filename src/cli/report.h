#pragma once
// What the user sees while a run goes on: one line per failed input, on a
// terminal a bar of inputs done, with -v each file written, and at the end of
// a batch one summary line. Safe to call from every worker.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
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
  // A film's frames written so far, of `total` (0: not known): on a
  // terminal the bar counts them and shows the time left.
  void Frames(const std::string& input, std::int64_t done, std::int64_t total);
  // The film is done with, written or not: its frames leave the bar.
  void FilmEnded(const std::string& input);
  // Ends the bar's line and prints the summary; call once after the last input.
  void Finish();
  // The run stops: nothing more is printed but this one line.
  void Interrupted(const std::string& line);

  bool AnyFailed() const;

 private:
  void Write(const std::string& text);
  void Done(const std::string& lines);
  std::string Bar() const;
  std::string FramesBar() const;

  struct TFilm {
    std::chrono::steady_clock::time_point Start;
    std::int64_t Done = 0, Total = 0;
  };

  mutable std::mutex mutex_;
  const ReportSettings settings_;
  const bool showBar_;
  // Films are counted in frames on a terminal, in a batch or not.
  const bool showFrames_;
  std::map<std::string, TFilm> films_;
  std::chrono::steady_clock::time_point lastDrawn_;
  std::size_t written_ = 0;
  std::size_t skipped_ = 0;
  std::size_t failed_ = 0;
  bool interrupted_ = false;
};

}  // namespace cli

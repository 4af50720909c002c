#pragma once
// What the user sees while a run goes on: one line per failed input and, on
// a terminal, a bar of files done. Safe to call from every worker.

#include <cstddef>
#include <mutex>
#include <string>

namespace cli {

class Report {
 public:
  // A wanted bar is drawn only when stderr is a terminal, so logs stay clean.
  Report(std::size_t total, bool wantBar);
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // Prints "stereo-split: INPUT: MESSAGE" and counts the input as done.
  void Failed(const std::string& input, const std::string& message);
  void Succeeded();
  // Ends the bar's line; call once after the last input.
  void Finish();

  bool AnyFailed() const;

 private:
  void Write(const std::string& text);
  std::string Bar() const;

  mutable std::mutex mutex_;
  const std::size_t total_;
  const bool showBar_;
  std::size_t done_ = 0;
  bool anyFailed_ = false;
};

}  // namespace cli

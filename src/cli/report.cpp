#include "report.h"

#include <unistd.h>

#include <cstdio>

namespace cli {
namespace {

constexpr std::size_t kBarWidth = 40;
// Back to the start of the line and clear it, so a message replaces the bar.
constexpr char kClearLine[] = "\r\033[K";

}  // namespace

Report::Report(std::size_t total, bool wantBar)
    : total_(total), showBar_(wantBar && isatty(STDERR_FILENO) == 1) {
  if (showBar_) Write(Bar());
}

void Report::Failed(const std::string& input, const std::string& message) {
  std::lock_guard lock(mutex_);
  anyFailed_ = true;
  ++done_;
  const std::string line = "stereo-split: " + input + ": " + message + "\n";
  Write(showBar_ ? kClearLine + line + Bar() : line);
}

void Report::Succeeded() {
  std::lock_guard lock(mutex_);
  ++done_;
  if (showBar_) Write(Bar());
}

void Report::Finish() {
  std::lock_guard lock(mutex_);
  if (showBar_) Write("\n");
}

bool Report::AnyFailed() const {
  std::lock_guard lock(mutex_);
  return anyFailed_;
}

void Report::Write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::string Report::Bar() const {
  const std::size_t filled = total_ == 0 ? kBarWidth : done_ * kBarWidth / total_;
  return "\r[" + std::string(filled, '#') + std::string(kBarWidth - filled, ' ') + "] " +
         std::to_string(done_) + "/" + std::to_string(total_);
}

}  // namespace cli

/*
 * Counts a run's finished inputs and prints its messages and progress to standard error. The
 * public methods take one mutex, so counters and output change together and lines from different
 * workers don't mix. Failures, written files and found schemes go through Done, which replaces the
 * bar with the new lines and draws it again below them.
 */
#include "report.h"

#include <unistd.h>

#include <cstdio>

#include "graphics/exceptions.h"
#include "messages.h"

namespace cli {
namespace {

constexpr std::size_t kBarWidth = 40;
// Back to the start of the line and clear it, so a message replaces the bar.
constexpr char kClearLine[] = "\r\033[K";
constexpr char kTool[] = "stereo-split: ";

}  // namespace

Report::Report(const ReportSettings& settings)
    : settings_(settings),
      showBar_(settings.Batch && !settings.Quiet && isatty(STDERR_FILENO) == 1) {
  // No lock is needed: no other thread can hold the object yet.
  if (showBar_) Write(Bar());
}

void Report::Failed(const std::string& input, const graphics::TMessage& message) {
  std::lock_guard lock(mutex_);
  ++failed_;
  Done(kTool + ShellQuoted(input) + ": " + AsSentence(LocalMessage(message)) + "\n");
}

void Report::Written(const std::vector<std::string>& files) {
  std::lock_guard lock(mutex_);
  ++written_;
  std::string lines;
  if (settings_.Verbose) {
    for (const std::string& file : files) lines += kTool + Format(Texts().Written, {file}) + "\n";
  }
  // Without Verbose the lines are empty, but the call still moves the bar on.
  Done(lines);
}

void Report::SchemeFound(const std::string& input, std::string_view scheme) {
  // Read before locking, which is fine as settings_ is const.
  if (!settings_.Verbose) return;
  std::lock_guard lock(mutex_);
  const std::string line =
      scheme.empty() ? Format(Texts().NoSchemeFound, {ShellQuoted(input), "red-cyan"})
                     : Format(Texts().SchemeFound, {ShellQuoted(input), std::string(scheme)});
  Done(kTool + line + "\n");
}

void Report::Skipped(std::size_t count) {
  std::lock_guard lock(mutex_);
  skipped_ += count;
  if (showBar_) Write(Bar());
}

void Report::Finish() {
  std::lock_guard lock(mutex_);
  if (interrupted_) return;
  if (showBar_) Write("\n");
  if (settings_.Batch && !settings_.Quiet) {
    Write(kTool +
          Format(Texts().Summary,
                 {std::to_string(written_), std::to_string(skipped_), std::to_string(failed_)}) +
          "\n");
  }
}

void Report::Interrupted(const std::string& line) {
  std::lock_guard lock(mutex_);
  interrupted_ = true;
  Write((showBar_ ? kClearLine : "") + (kTool + line) + "\n");
}

bool Report::AnyFailed() const {
  std::lock_guard lock(mutex_);
  return failed_ > 0;
}

// The caller must hold mutex_, since Bar reads the counters. After an interruption the counters
// still rise but nothing is printed here.
void Report::Done(const std::string& lines) {
  if (interrupted_) return;
  if (showBar_) {
    // A bare redraw needs no clearing: the counts only grow, so the new bar covers the old one.
    Write(lines.empty() ? Bar() : kClearLine + lines + Bar());
  } else if (!lines.empty()) {
    Write(lines);
  }
}

void Report::Write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::string Report::Bar() const {
  const std::size_t done = written_ + skipped_ + failed_;
  const std::size_t total = settings_.Total;
  // Multiplying first keeps the fraction: 3 of 8 gives 3 * 40 / 8 = 15 marks and 25 spaces. An
  // empty run shows a full bar instead of dividing by zero. More done than total would make the
  // padding below wrap around.
  const std::size_t filled = total == 0 ? kBarWidth : done * kBarWidth / total;
  return "\r[" + std::string(filled, '#') + std::string(kBarWidth - filled, ' ') + "] " +
         std::to_string(done) + "/" + std::to_string(total);
}

}  // namespace cli

/*
 * Counts the outcomes of a run and draws its progress on standard error. Workers enter through the
 * public methods, which take the mutex before touching counts or films; the private helpers expect
 * it held and must not lock it again, as it is not recursive. A finished input passes through
 * Done, which prints its lines and redraws the bar beneath them. Once interrupted_ is set, late
 * results are still counted but no longer printed.
 */
#include "report.h"

#include <unistd.h>

#include <algorithm>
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
      showBar_(settings.Batch && !settings.Quiet && isatty(STDERR_FILENO) == 1),
      showFrames_(!settings.Quiet && isatty(STDERR_FILENO) == 1) {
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
  // Called even with no lines, since the bar must still show the new count.
  Done(lines);
}

void Report::SchemeFound(const std::string& input, std::string_view scheme) {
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

void Report::Frames(const std::string& input, std::int64_t done, std::int64_t total) {
  if (!showFrames_) return;
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  // An entry already there is left alone, so Start stays at the film's first report and the pace
  // is measured from it. A new film is drawn at once.
  const auto [film, added] = films_.try_emplace(input, TFilm{now, 0, 0});
  film->second.Done = done;
  film->second.Total = total;
  // A few times a second is all a reader can follow.
  if (interrupted_ || (!added && now - lastDrawn_ < std::chrono::milliseconds(200))) return;
  lastDrawn_ = now;
  Write(showBar_ ? Bar() : kClearLine + FramesBar());
}

void Report::FilmEnded(const std::string& input) {
  std::lock_guard lock(mutex_);
  // Pictures have no entry and print nothing. With a bar, the next redraw drops the film.
  if (films_.erase(input) == 0 || showBar_ || interrupted_) return;
  Write(kClearLine);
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

void Report::Done(const std::string& lines) {
  if (interrupted_) return;
  if (showBar_) {
    // The bar has no newline, so it is cleared, the lines printed, and the bar drawn again below.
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
  // Multiplied before dividing to keep the fraction: 3 of 8 inputs fill 3 * 40 / 8 = 15 places.
  // Total must include skipped inputs, or filled could pass kBarWidth and the padding's unsigned
  // subtraction wrap.
  const std::size_t filled = total == 0 ? kBarWidth : done * kBarWidth / total;
  return "\r[" + std::string(filled, '#') + std::string(kBarWidth - filled, ' ') + "] " +
         std::to_string(done) + "/" + std::to_string(total) + FramesBar();
}

// The films under way: their frames together, and the time the slowest
// still needs at its pace so far.
std::string Report::FramesBar() const {
  if (films_.empty()) return "";
  std::int64_t done = 0, total = 0;
  double left = 0;
  bool known = true;
  const auto now = std::chrono::steady_clock::now();
  for (const auto& [input, film] : films_) {
    done += film.Done;
    total += film.Total;
    const double elapsed = std::chrono::duration<double>(now - film.Start).count();
    // One film without a total or a first frame hides the time left for all, and the division
    // below never meets zero.
    if (film.Total <= 0 || film.Done <= 0) {
      known = false;
    } else {
      // 30 of 120 frames in 10 seconds leave 10 * 90 / 30 = 30 seconds. Films run side by side, so
      // the longest wait counts, not the sum.
      left = std::max(left, elapsed * static_cast<double>(film.Total - film.Done) /
                                static_cast<double>(film.Done));
    }
  }
  std::string text = (showBar_ ? "  " : "") + Format(Texts().FramesDone, {std::to_string(done)});
  if (total > 0) text += "/" + std::to_string(total);
  if (known && total > 0) {
    // Rounded to the nearest second: 75.6 becomes 76, shown as 1:16.
    const auto seconds = static_cast<long long>(left + 0.5);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%lld:%02lld", seconds / 60, seconds % 60);
    text += ", " + Format(Texts().TimeLeft, {shown});
  }
  return text;
}

}  // namespace cli

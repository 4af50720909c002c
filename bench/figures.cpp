/*
 * Runs the registered benchmarks through a reporter that stores their times, then prints a
 * Markdown table of ratios between medians. The stored times are keyed by benchmark name and
 * arguments, and each figure looks up its two sides by that key. A key without times gives NaN,
 * which passes through the ratio and ends as "not run" in the table. The benchmarks must therefore
 * have finished before the first figure is computed.
 */
#include "figures.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace bench {
namespace {

// Name "Flip" with argument 8000 gives "Flip/8000"; a name without arguments stands alone. A
// Figure's Top and Bottom must be spelt exactly like this to be found.
std::string KeyOf(const benchmark::BenchmarkReporter::Run& run) {
  const auto& name = run.run_name;
  return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
}

// Keeps every repetition's time per iteration and shows the console only the
// median and the spread, so a table of five repetitions stays readable.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  explicit RecordingReporter(bool colour)
      : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
        // The accumulated time covers all iterations of a repetition: 2 s over 4 iterations is
        // stored as 0.5 s.
        seconds_[KeyOf(run)].push_back(run.real_accumulated_time /
                                       static_cast<double>(run.iterations));
      }
      // A benchmark run only once has no aggregates to show, so its plain run is let through, as
      // are failed runs.
      const bool wanted = run.aggregate_name == "median" || run.aggregate_name == "cv";
      if ((run.run_type == Run::RT_Aggregate && wanted) || run.repetitions <= 1 ||
          run.error_occurred) {
        shown.push_back(run);
      }
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  // NaN when the benchmark did not run (filtered out, or it failed).
  double MedianSeconds(const std::string& key) const {
    const auto found = seconds_.find(key);
    if (found == seconds_.end() || found->second.empty()) return NAN;
    // Sorted in a copy, which keeps the method const and the recorded order intact.
    std::vector<double> times = found->second;
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    // Five times yield the third; the four times 1, 2, 3 and 10 yield (2 + 3) / 2 = 2.5.
    return n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  }

 private:
  std::map<std::string, std::vector<double>> seconds_;
};

// The library reads --benchmark_color only for a reporter of its own making;
// ours follows the same flag, and colours a terminal only by default.
bool WantsColour(const std::vector<char*>& args) {
  bool colour = ::isatty(STDOUT_FILENO) != 0;
  const std::string flag = "--benchmark_color=";
  for (const char* arg : args) {
    // The list from RunFigures ends in a null pointer, which must be skipped before a string is
    // made of it.
    if (arg == nullptr || std::string(arg).rfind(flag, 0) != 0) continue;
    const std::string value = arg + flag.size();
    colour = value == "true" || value == "yes" || value == "1" ||
             (value == "auto" && ::isatty(STDOUT_FILENO) != 0);
  }
  return colour;
}

std::string Seconds(double s) {
  char text[32];
  if (s >= 1) {
    std::snprintf(text, sizeof text, "%.2f s", s);
  } else if (s >= 1e-3) {
    std::snprintf(text, sizeof text, "%.2f ms", s * 1e3);
  } else if (s >= 1e-6) {
    std::snprintf(text, sizeof text, "%.2f us", s * 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.1f ns", s * 1e9);
  }
  return text;
}

}  // namespace

std::string TargetText(Goal goal, double target) {
  char text[32];
  switch (goal) {
    case Goal::kAtMost:
      std::snprintf(text, sizeof text, "<= %.2f", target);
      return text;
    case Goal::kAtLeast:
      std::snprintf(text, sizeof text, ">= %.2f", target);
      return text;
    case Goal::kNone:
      return "-";
  }
  return "-";
}

// NaN is tested before the comparison, since comparing with NaN is false and would read as a
// missed target. A value equal to the target meets it.
std::string MetText(Goal goal, double target, double measured) {
  if (goal == Goal::kNone) return "-";
  if (std::isnan(measured)) return "not run";
  const bool met = goal == Goal::kAtMost ? measured <= target : measured >= target;
  return met ? "yes" : "NO";
}

void PrintTableHeader() {
  std::printf("| figure | target | measured | met |\n|---|---|---|---|\n");
}

void PrintRow(const std::string& label, const std::string& target, const std::string& measured,
              const std::string& met) {
  std::printf("| %s | %s | %s | %s |\n", label.c_str(), target.c_str(), measured.c_str(),
              met.c_str());
}

// Returns 2 for arguments the library does not know, otherwise 0, even when a target is missed.
int RunFigures(int argc, char** argv, const std::vector<Figure>& figures) {
  // Our defaults go first so that the same flags given by the user win.
  std::vector<char*> args = {argv[0]};
  // Held as strings because the library takes writable char pointers; they must outlive the
  // argument list that points into them.
  std::string defaults[] = {"--benchmark_repetitions=5",
                            "--benchmark_enable_random_interleaving=true"};
  for (std::string& flag : defaults) args.push_back(flag.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  // Added after the count is taken, so it ends the list as in argv without counting as an
  // argument.
  args.push_back(nullptr);

  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
  RecordingReporter reporter(WantsColour(args));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nMedian times, measured side by side in this run:\n\n");
  PrintTableHeader();
  for (const Figure& figure : figures) {
    const double top = reporter.MedianSeconds(figure.Top);
    const double bottom = reporter.MedianSeconds(figure.Bottom);
    // NaN on either side makes the ratio NaN, so one missing benchmark is enough for "not run".
    const double ratio = top / bottom;
    char measured[96];
    std::snprintf(measured, sizeof measured, "%.2f (%s / %s)", ratio, Seconds(top).c_str(),
                  Seconds(bottom).c_str());
    PrintRow(figure.Label, TargetText(figure.Want, figure.Target),
             std::isnan(ratio) ? std::string("not run") : std::string(measured),
             MetText(figure.Want, figure.Target, ratio));
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace bench

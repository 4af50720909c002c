#include "run.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "command_line.h"
#include "formats/cores.h"
#include "graphics/safe_file.h"
#include "interrupts.h"
#include "memory_budget.h"
#include "messages.h"
#include "plan.h"
#include "report.h"
#include "split_file.h"
#include "workers.h"

namespace cli {
namespace {

std::vector<std::string> NamesOf(const Job& job) {
  std::vector<std::string> names;
  for (const Output& output : job.Outputs) {
    if (output.Name != kStandardStream) names.push_back(output.Name);
  }
  return names;
}

// What the signal thread reaches of the run: the flag that stops new inputs
// and the report, once there is one.
std::atomic<bool> g_stop{false};
std::atomic<Report*> g_report{nullptr};
// Held by the signal thread from the signal to its _exit, and by the main
// thread from the end of the work to its exit, so that one of them decides
// how the process ends and the other never gets there. A plain pthread
// mutex, as it is still locked when the process ends.
pthread_mutex_t g_endLock = PTHREAD_MUTEX_INITIALIZER;

// Stops new inputs, removes every temporary (waiting for a commit under
// way, so no input is left with only some of its outputs) and ends the
// process with 128 + the signal, as shells report a killed command.
[[noreturn]] void StopOnSignal(int signal) {
  pthread_mutex_lock(&g_endLock);
  g_stop = true;
  const std::string line = Format(Texts().Interrupted, {SignalName(signal)});
  if (Report* report = g_report) {
    report->Interrupted(line);
  } else {
    std::fprintf(stderr, "stereo-split: %s\n", line.c_str());
  }
  graphics::AbandonAllPendingFiles();
  std::fflush(stderr);
  ::_exit(128 + signal);
}

}  // namespace

int Run(int argc, char** argv) {
  ChooseLanguageFromEnvironment();
  // Before anything can block: reading a list from a terminal, say.
  BlockInterrupts();
  WatchInterrupts(&StopOnSignal);
  const ParseResult parsed = ParseCommandLine(argc, argv);
  if (!parsed.Options) return parsed.ExitStatus;
  const CommandLine& options = *parsed.Options;

  Plan plan;
  try {
    plan = MakePlan(options);
  } catch (const Refusal& refusal) {
    std::fprintf(stderr, "stereo-split: %s\n", refusal.Text.c_str());
    return kExitUsage;
  }

  Report report({plan.Jobs.size() + plan.Skipped, options.Batch, options.Quiet, options.Verbose});
  g_report = &report;
  report.Skipped(plan.Skipped);
  const unsigned workers = options.Batch ? options.Jobs : 1;
  // Made once the plan is checked: the colour module, loaded by then, is
  // among what the process maps; OpenCV starts a thread a core of its own.
  const auto working = static_cast<unsigned>(std::min<std::size_t>(workers, plan.Jobs.size()));
  const unsigned colourThreads = options.Colour ? std::thread::hardware_concurrency() : 0;
  TMemoryBudget budget(options.Memory ? *options.Memory
                                      : BudgetOf(ReadMemoryFacts(working, colourThreads)));
  SplitSettings settings;
  settings.Flip = options.Flip;
  settings.Colour = options.Colour;
  settings.Quality = options.Quality;
  settings.Lossless = options.Lossless;
  settings.Crf = options.Crf;
  // Films under way share the cores; each pipeline takes its part.
  settings.FilmThreads = std::max(1u, std::thread::hardware_concurrency() / std::max(working, 1u));
  settings.FramesDone = [&report](const std::string& input, std::int64_t done, std::int64_t total) {
    report.Frames(input, done, total);
  };
  settings.Strip = options.Strip;
  settings.Budget = &budget;
  settings.Scheme = options.Scheme;
  settings.DetectScheme = options.DetectScheme;
  settings.SchemeFound = [&report](const std::string& input, const frames::TNamedScheme* found) {
    report.SchemeFound(input, found ? found->Name : std::string_view());
  };
  formats::ShareCores(options.Jobs);
  RunOnWorkers(plan.Jobs.size(), workers, g_stop, [&](std::size_t i) {
    const Job& job = plan.Jobs[i];
    const auto message = SplitFile(job, settings);
    report.FilmEnded(job.Input);
    if (message) {
      report.Failed(job.Input, *message);
    } else {
      report.Written(NamesOf(job));
    }
  });
  // A signal from here on finds the work done and leaves the ending to us.
  pthread_mutex_lock(&g_endLock);
  report.Finish();
  return report.AnyFailed() ? kExitSomeFailed : kExitSuccess;
}

}  // namespace cli

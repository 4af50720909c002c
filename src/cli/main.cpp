// stereo-split: the window's load, flip and save commands for many files.

#include "command_line.h"
#include "plan.h"
#include "report.h"
#include "split_file.h"
#include "workers.h"

int main(int argc, char** argv) {
  const cli::ParseResult parsed = cli::ParseCommandLine(argc, argv);
  if (!parsed.Options) return parsed.ExitStatus;
  const cli::CommandLine& options = *parsed.Options;

  const cli::Plan plan = cli::MakePlan(options);
  cli::Report report(options.Files.size(), options.Batch);
  for (const cli::Failure& refused : plan.Refused) report.Failed(refused.Input, refused.Message);
  cli::RunOnWorkers(plan.Jobs.size(), options.Jobs, [&](std::size_t i) {
    const cli::Job& job = plan.Jobs[i];
    if (const auto message = cli::SplitFile(job, options.Flip)) {
      report.Failed(job.Input, *message);
    } else {
      report.Succeeded();
    }
  });
  report.Finish();
  return report.AnyFailed() ? cli::kExitSomeFailed : cli::kExitSuccess;
}

#pragma once
// Every benchmark program ends in a table of figures: the ratio of two
// benchmarks' median times, taken side by side in the same run, set against
// the target it has to meet.

#include <string>
#include <vector>

namespace bench {

enum class Goal { kAtMost, kAtLeast, kNone };

// time(Top) / time(Bottom). Names are the benchmark's own name and arguments,
// "GreyFromRed/8000", without the suffixes the library adds.
struct Figure {
  std::string Label;
  std::string Top;
  std::string Bottom;
  Goal Want = Goal::kNone;
  double Target = 0;
};

// Runs the registered benchmarks, by default 5 repetitions each in random
// order, shows only their aggregates, then prints the figures. Flags on the
// command line override the defaults.
int RunFigures(int argc, char** argv, const std::vector<Figure>& figures);

// The table every program prints; rows start with "| " so run-all.sh can
// gather them.
void PrintTableHeader();
void PrintRow(const std::string& label, const std::string& target, const std::string& measured,
              const std::string& met);
std::string TargetText(Goal goal, double target);
std::string MetText(Goal goal, double target, double measured);

}  // namespace bench

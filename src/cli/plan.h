#pragma once
// The command line turned into work: which input goes to which two files,
// and which inputs are refused before any work starts.

#include <string>
#include <vector>

#include "command_line.h"

namespace cli {

struct Job {
  std::string Input;
  std::string Left;
  std::string Right;
};

struct Failure {
  std::string Input;
  std::string Message;  // as shown, full stop included
};

struct Plan {
  std::vector<Job> Jobs;
  std::vector<Failure> Refused;
};

// A batch input whose output names an earlier input already has is refused,
// so that no two workers ever write one file.
Plan MakePlan(const CommandLine& options);

}  // namespace cli

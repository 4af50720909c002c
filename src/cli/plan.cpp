#include "plan.h"

#include <filesystem>
#include <string_view>
#include <unordered_map>

#include "graphics/exceptions.h"
#include "messages.h"

namespace cli {
namespace {

// Built by appending, not by std::string::replace, which gcc 12 at -O3
// warns about wrongly (-Wrestrict).
std::string OutputTaken(const std::string& output, const std::string& earlierInput) {
  std::string_view pattern = messages::kOutputTaken;
  std::string text;
  for (const std::string& value : {output, earlierInput}) {
    const auto at = pattern.find("%s");
    text.append(pattern.substr(0, at)).append(value);
    pattern.remove_prefix(at + 2);
  }
  return graphics::WithFullStop(text.append(pattern));
}

Job BatchJob(const std::string& outDir, const std::string& input) {
  const std::filesystem::path dir(outDir);
  const std::string name = std::filesystem::path(input).stem().string();
  return {input, (dir / (name + "-left.bmp")).string(), (dir / (name + "-right.bmp")).string()};
}

Plan BatchPlan(const CommandLine& options) {
  Plan plan;
  // Both outputs of a job share its NAME, so the left file alone tells a clash.
  std::unordered_map<std::string, std::string> writerOf;
  for (const std::string& input : options.Files) {
    Job job = BatchJob(options.OutDir, input);
    const auto [at, isNew] = writerOf.emplace(job.Left, input);
    if (isNew) {
      plan.Jobs.push_back(std::move(job));
    } else {
      plan.Refused.push_back({input, OutputTaken(job.Left, at->second)});
    }
  }
  return plan;
}

}  // namespace

Plan MakePlan(const CommandLine& options) {
  if (options.Batch) return BatchPlan(options);
  return {{{options.Files[0], options.Files[1], options.Files[2]}}, {}};
}

}  // namespace cli

#include "plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "graphics/exceptions.h"
#include "graphics/safe_file.h"
#include "messages.h"
#include "split_file.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Refuse(const std::string& name, const std::string& text) {
  throw Refusal{(name.empty() ? "" : name + ": ") + AsSentence(text)};
}

// One file as the clash checks see it: its name with the folders' links
// resolved, and its device and inode when it exists.
struct Identity {
  std::string Path;
  std::optional<std::pair<dev_t, ino_t>> Inode;
};

Identity IdentityOf(const std::string& name) {
  Identity identity;
  std::error_code error;
  // Where a save through this name lands: a link, even to nothing yet, is
  // written through.
  const fs::path absolute = fs::absolute(graphics::ResolveLinks(name), error);
  fs::path path = error ? fs::path(name) : fs::weakly_canonical(absolute, error);
  if (error) path = absolute.lexically_normal();
  identity.Path = path.string();
  struct stat status {};
  if (::stat(name.c_str(), &status) == 0) identity.Inode = {status.st_dev, status.st_ino};
  return identity;
}

// Who holds a file so far: an input, or the input whose output it is.
struct Holder {
  std::string Input;
  bool IsInput = false;
};

class ClashCheck {
 public:
  void AddInput(const std::string& input) {
    if (input != kStandardStream) Claim(IdentityOf(input), {input, true});
  }
  void AddOutput(const std::string& output, const std::string& input) {
    if (output == kStandardStream) return;
    const Identity identity = IdentityOf(output);
    if (const Holder* holder = Find(identity)) {
      if (holder->IsInput) Refuse(input, Format(Texts().OutputIsInput, {output}));
      Refuse(input, Format(Texts().OutputTaken, {output, holder->Input}));
    }
    Claim(identity, {input, false});
  }

 private:
  const Holder* Find(const Identity& identity) const {
    if (const auto at = byPath_.find(identity.Path); at != byPath_.end()) return &at->second;
    if (identity.Inode) {
      if (const auto at = byInode_.find(*identity.Inode); at != byInode_.end()) return &at->second;
    }
    return nullptr;
  }
  void Claim(const Identity& identity, const Holder& holder) {
    byPath_.emplace(identity.Path, holder);
    if (identity.Inode) byInode_.emplace(*identity.Inode, holder);
  }

  std::unordered_map<std::string, Holder> byPath_;
  std::map<std::pair<dev_t, ino_t>, Holder> byInode_;
};

void CheckOutDir(const std::string& dir) {
  std::error_code error;
  const fs::file_status status = fs::status(dir, error);
  if (!fs::exists(status)) Refuse("", Format(Texts().OutDirMissing, {dir}));
  if (!fs::is_directory(status)) Refuse("", Format(Texts().OutDirNotFolder, {dir}));
}

void CheckFolder(const std::string& dir) {
  std::error_code error;
  if (!fs::is_directory(dir, error)) Refuse("", Format(Texts().OutDirNotFolder, {dir}));
}

// An input listed twice (under one name, or through symbolic links) is one
// job, at the first place it has in the list. Hard links stay apart: they
// are names of their own, as a tree of links to one picture has.
std::vector<Job> OnceEach(std::vector<Job> jobs) {
  std::unordered_set<std::string> seen;
  std::erase_if(jobs,
                [&](const Job& job) { return !seen.insert(IdentityOf(job.Input).Path).second; });
  return jobs;
}

// An output's type, refused when unknown or when a pair type stands for one
// frame.
TOutputType CheckedType(const std::string& shownName, const std::string& typeName, bool pair) {
  std::string extension;
  const TOutputType type = OutputTypeOf(typeName, &extension);
  if (type == TOutputType::Unknown) {
    Refuse(shownName, Format(Texts().UnknownOutputType, {extension}));
  }
  if (IsPairType(type) && !pair) Refuse(shownName, Format(Texts().PairTypeAsFrame, {extension}));
  return type;
}

// A Multi-Picture file keeps its frames apart, so no layout fits it.
void CheckLayout(const std::string& shownName, TOutputType type, const CommandLine& options) {
  if (type == TOutputType::Mpo && options.Layout) Refuse(shownName, Texts().MpoHasNoLayout);
}

// A film's views become films and a picture's pictures, so one input's
// outputs are all of one sort; a film has no disparity map to go beside it.
void CheckFilmOutputs(const std::string& shownName, const Job& job, const CommandLine& options) {
  const bool film = formats::IsFilmType(job.Outputs.front().Type);
  for (const Output& output : job.Outputs) {
    if (formats::IsFilmType(output.Type) != film) {
      Refuse(output.Name, Texts().FilmBesidePicture);
    }
  }
  if (film && options.Depth) Refuse(shownName, Texts().DepthOfFilm);
}

TPairLayout LayoutOf(const CommandLine& options) {
  return options.Layout.value_or(TPairLayout::SideBySide);
}

// Where an input's outputs go: the output folder, or with --base the input's
// own folders below the base, mirrored there. Judged on the names as given,
// so a tree reached through a link is mirrored as the user sees it.
fs::path OutputFolderOf(const CommandLine& options, const std::string& input) {
  const fs::path dir(options.OutDir);
  if (!options.Base) return dir;
  std::error_code error;
  const fs::path base = fs::absolute(*options.Base, error).lexically_normal();
  const fs::path file = fs::absolute(input, error).lexically_normal();
  const fs::path relative = file.lexically_relative(base);
  if (relative.empty() || *relative.begin() == "..") {
    Refuse(input, Format(Texts().OutsideBase, {*options.Base}));
  }
  return dir / relative.parent_path();
}

std::vector<Job> BatchJobs(const CommandLine& options) {
  const std::string extension = options.Format.value_or("bmp");
  const TOutputType formatType = OutputTypeOf("x." + extension);
  const bool pair = options.Pair || IsPairType(formatType);
  const TOutputType type = CheckedType("--format", "x." + extension, pair);
  CheckLayout("--format", type, options);
  std::vector<Job> jobs;
  jobs.reserve(options.Files.size());
  for (const std::string& input : options.Files) {
    const std::string name = fs::path(input).stem().string();
    const fs::path dir = OutputFolderOf(options, input);
    Job job{input, {}, pair, options.Base.has_value(), LayoutOf(options), {}};
    if (pair) {
      job.Outputs.push_back({(dir / (name + "." + extension)).string(), type});
    } else {
      job.Outputs.push_back({(dir / (name + "-left." + extension)).string(), type});
      job.Outputs.push_back({(dir / (name + "-right." + extension)).string(), type});
    }
    if (options.Depth) job.Depth = (dir / (name + "-depth.png")).string();
    CheckFilmOutputs("--format", job, options);
    jobs.push_back(std::move(job));
  }
  return jobs;
}

Job SingleJob(const CommandLine& options) {
  const std::vector<std::string>& files = options.Files;
  Job job{files[0], {}, options.Pair, false, LayoutOf(options), {}};
  for (std::size_t i = 1; i < files.size(); ++i) {
    const bool toStdout = files[i] == kStandardStream;
    const std::string typeName = toStdout ? "x." + options.Format.value_or("bmp") : files[i];
    const std::string& shownName = toStdout ? "--format" : files[i];
    job.Outputs.push_back({files[i], CheckedType(shownName, typeName, options.Pair)});
    CheckLayout(shownName, job.Outputs.back().Type, options);
  }
  CheckFilmOutputs(job.Outputs.front().Name, job, options);
  if (options.Depth) {
    const fs::path first(job.Outputs.front().Name);
    job.Depth = (first.parent_path() / (first.stem().string() + "-depth.png")).string();
  }
  return job;
}

// make's rule: done when every output exists and none is older than the
// input. Standard input has no time, so there existence alone counts.
bool AllDone(const Job& job) {
  std::error_code error;
  const bool timed = job.Input != kStandardStream;
  const fs::file_time_type input =
      timed ? fs::last_write_time(job.Input, error) : fs::file_time_type{};
  if (error) return false;
  const auto done = [&](const std::string& name) {
    if (name == kStandardStream) return false;
    const fs::file_time_type written = fs::last_write_time(name, error);
    return !error && (!timed || written >= input);
  };
  return (job.Depth.empty() || done(job.Depth)) &&
         std::all_of(job.Outputs.begin(), job.Outputs.end(),
                     [&](const Output& output) { return done(output.Name); });
}

}  // namespace

TOutputType OutputTypeOf(const std::string& name, std::string* extension) {
  if (extension) *extension = formats::OutputExtensionOf(name);
  return formats::OutputTypeOf(name);
}

Plan MakePlan(const CommandLine& options) {
  if (options.Colour) {
    if (const std::string why = WhyNoColour(); !why.empty()) {
      Refuse("", Format(Texts().ColourUnloadable, {why}));
    }
  }
  if (options.Batch) CheckOutDir(options.OutDir);
  if (options.Base) CheckFolder(*options.Base);
  const std::vector<Job> jobs =
      options.Batch ? OnceEach(BatchJobs(options)) : std::vector<Job>{SingleJob(options)};

  ClashCheck clashes;
  for (const Job& job : jobs) clashes.AddInput(job.Input);
  for (const Job& job : jobs) {
    for (const Output& output : job.Outputs) clashes.AddOutput(output.Name, job.Input);
    if (!job.Depth.empty()) clashes.AddOutput(job.Depth, job.Input);
  }

  // By position in the list as given, so that every task of a job array
  // takes its own part without knowing of the others.
  Plan plan;
  for (std::size_t i = options.ShardIndex; i < jobs.size(); i += options.ShardCount) {
    if (options.NoClobber && AllDone(jobs[i])) {
      ++plan.Skipped;
    } else {
      plan.Jobs.push_back(jobs[i]);
    }
  }
  return plan;
}

}  // namespace cli

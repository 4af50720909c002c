#include "run_tool.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support/bmp_builder.h"

extern char** environ;

namespace cli_testing {
namespace {

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  void Open(int fd, const std::string& path, int flags) {
    posix_spawn_file_actions_addopen(&actions_, fd, path.c_str(), flags, 0600);
  }
  void Dup(int from, int to) { posix_spawn_file_actions_adddup2(&actions_, from, to); }
  void Close(int fd) { posix_spawn_file_actions_addclose(&actions_, fd); }
  const posix_spawn_file_actions_t* Get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

pid_t Spawn(const std::vector<std::string>& args, const SpawnActions& actions) {
  std::vector<std::string> argvStrings{STEREO_SPLIT_PATH};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argvStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, STEREO_SPLIT_PATH, actions.Get(), nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start " STEREO_SPLIT_PATH);
  }
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Text(const std::string& path) {
  const std::vector<std::uint8_t> bytes = testing_support::ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

// Reads until the last writer has closed the terminal (EIO on Linux).
std::string DrainTerminal(int master) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return text;
    }
  }
}

}  // namespace

RunResult RunStereoSplit(const std::vector<std::string>& args, const std::string& scratchDir) {
  const std::string out = scratchDir + "/stdout.txt";
  const std::string err = scratchDir + "/stderr.txt";
  SpawnActions actions;
  actions.Open(STDIN_FILENO, "/dev/null", O_RDONLY);
  actions.Open(STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC);
  actions.Open(STDERR_FILENO, err, O_WRONLY | O_CREAT | O_TRUNC);
  RunResult result;
  result.ExitStatus = WaitFor(Spawn(args, actions));
  result.Out = Text(out);
  result.Err = Text(err);
  return result;
}

RunResult RunStereoSplitOnTerminal(const std::vector<std::string>& args) {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  SpawnActions actions;
  actions.Open(STDIN_FILENO, "/dev/null", O_RDONLY);
  actions.Dup(slave, STDOUT_FILENO);
  actions.Dup(slave, STDERR_FILENO);
  actions.Close(slave);
  actions.Close(master);
  const pid_t pid = Spawn(args, actions);
  close(slave);
  RunResult result;
  result.Err = DrainTerminal(master);
  close(master);
  result.ExitStatus = WaitFor(pid);
  return result;
}

}  // namespace cli_testing

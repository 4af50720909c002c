/*
 * Runs the command-line tool as a child process with chosen arguments, locale, limits and files,
 * and returns its exit status, output and peak memory. A RunningTool starts the child in its
 * constructor, can signal it or watch it through /proc, and gathers the result in Wait, which is
 * to be called once. Output goes to files in the scratch directory that are read after the child
 * has ended, so two runs at the same time need separate directories. An address space limit takes
 * a path through fork, other runs use posix_spawn, and a terminal run reads from a pseudo-terminal
 * instead of files.
 */
#include "run_tool.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "support/bmp_builder.h"

extern char** environ;

namespace cli_testing {
namespace {

// Owns the list of file actions the child carries out, in the order they were added, before the
// program starts. It cannot be copied, because two owners would destroy the same list.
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

// The caller's environment with the locale set as the options say.
std::vector<std::string> Environment(const RunOptions& options) {
  // All three variables are dropped before the chosen ones are added, since LC_ALL outranks
  // LC_MESSAGES, which outranks LANG: one left over from the caller could override the test's
  // locale.
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    if (!text.starts_with("LC_ALL=") && !text.starts_with("LC_MESSAGES=") &&
        !text.starts_with("LANG=")) {
      env.push_back(text);
    }
  }
  env.insert(env.end(), options.Locale.begin(), options.Locale.end());
  return env;
}

// The pointers lead into the given strings, which must outlive them and stay unchanged until the
// child has started. The null at the end is how exec finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The limit is the caller's while the child starts, which inherits it; an
// ignored signal stays ignored across exec.
class FileSizeLimit {
 public:
  // Zero bytes means no limit, and then the destructor restores nothing either.
  explicit FileSizeLimit(unsigned long bytes) : set_(bytes > 0) {
    if (!set_) return;
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    // Just the soft limit is lowered. A lowered hard limit could not be raised again by an
    // ordinary process.
    limited.rlim_cur = bytes;
    // With the signal ignored, a write beyond the limit fails with EFBIG instead of killing the
    // child, so the tool gets to handle the error.
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    if (!set_) return;
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  bool set_;
  rlimit previous_{};
  void (*handler_)(int) = nullptr;
};

pid_t Spawn(const std::vector<std::string>& args, const SpawnActions& actions,
            const RunOptions& options = {}) {
  const std::string program = options.Program.empty() ? STEREO_SPLIT_PATH : options.Program;
  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(argvStrings);
  std::vector<std::string> envStrings = Environment(options);
  std::vector<char*> env = Pointers(envStrings);
  pid_t pid = 0;
  // Declared last, so the limit covers little more than the start itself, and the destructor lifts
  // it on return and on the throw alike.
  const FileSizeLimit limit(options.FileSizeLimit);
  if (posix_spawn(&pid, program.c_str(), actions.Get(), nullptr, argv.data(), env.data()) != 0) {
    throw std::runtime_error("cannot start " + program);
  }
  return pid;
}

int WaitFor(pid_t pid, long* peakKiB = nullptr) {
  int status = 0;
  rusage usage{};
  // wait4 rather than waitpid, because it also reports the resources of this one child. Linux
  // gives ru_maxrss in KiB.
  if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
  if (peakKiB != nullptr) *peakKiB = usage.ru_maxrss;
  // A child killed by a signal gives -1, which no exit status can equal, as those run from 0 to
  // 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// posix_spawn cannot limit the child alone, so this one forks, and between
// fork and exec only opens its files, sets the limit and runs the tool.
pid_t SpawnLimited(const std::vector<std::string>& args, const std::string& scratchDir,
                   const RunOptions& options) {
  // Everything that allocates is done before fork: in a process with several threads, the child
  // may find the heap's lock held by a thread it does not have.
  std::vector<std::string> argvStrings{STEREO_SPLIT_PATH};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(argvStrings);
  std::vector<std::string> envStrings = Environment(options);
  std::vector<char*> env = Pointers(envStrings);
  const std::string out = scratchDir + "/stdout.txt", err = scratchDir + "/stderr.txt";
  const rlimit limit{*options.AddressSpace, *options.AddressSpace};
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = open(options.Stdin.c_str(), O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The limit comes last, once the files are in place, and any failure ends the child with 127,
    // the status shells use for a command that cannot be run.
    if (in < 0 || o < 0 || e < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(o, STDOUT_FILENO) < 0 ||
        dup2(e, STDERR_FILENO) < 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
      _exit(127);
    }
    execve(STEREO_SPLIT_PATH, argv.data(), env.data());
    // Reached when execve fails. _exit skips the exit handlers and stdio buffers copied from the
    // parent, which exit would run and flush a second time.
    _exit(127);
  }
  return pid;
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
    // A signal may interrupt the read, which is then repeated. errno counts only after a result of
    // -1, so zero is tested before it.
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return text;
    }
  }
}

}  // namespace

RunningTool::RunningTool(const std::vector<std::string>& args, const std::string& scratchDir,
                         const RunOptions& options)
    : scratchDir_(scratchDir), ownStdout_(options.Stdout.empty()) {
  if (options.AddressSpace) {
    pid_ = SpawnLimited(args, scratchDir, options);
    return;
  }
  SpawnActions actions;
  actions.Open(STDIN_FILENO, options.Stdin, O_RDONLY);
  actions.Open(STDOUT_FILENO, ownStdout_ ? scratchDir + "/stdout.txt" : options.Stdout,
               O_WRONLY | O_CREAT | O_TRUNC);
  actions.Open(STDERR_FILENO, scratchDir + "/stderr.txt", O_WRONLY | O_CREAT | O_TRUNC);
  pid_ = Spawn(args, actions, options);
}

RunningTool::~RunningTool() {
  // A child not waited for is killed and reaped, so a test that stops early leaves no process
  // behind. The check matters because kill with -1 would signal every process the caller may
  // reach.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    WaitFor(pid_);
  }
}

// For use before Wait, which sets pid_ to -1.
void RunningTool::Send(int signal) const { kill(pid_, signal); }

bool RunningTool::EndedOrWaitsForALock() const {
  // A zombie has ended; /proc/locks marks a blocked request with "->".
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string pidField, command, state;
  // Splitting at spaces finds the state in the third field as long as the command name holds no
  // space.
  stat >> pidField >> command >> state;
  if (state == "Z") return true;
  std::ifstream locks("/proc/locks");
  // The spaces keep process 123 from matching a line about 1234.
  const std::string owner = " " + std::to_string(pid_) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos && line.find(owner) != std::string::npos) return true;
  }
  return false;
}

bool RunningTool::HoldsFileIn(const std::string& dir) const {
  std::error_code error;
  // The links in /proc show resolved paths, so the directory is resolved too. The slash at the end
  // keeps /tmp/out2 from passing for /tmp/out.
  const std::string prefix = std::filesystem::canonical(dir, error).string() + "/";
  for (const auto& entry : std::filesystem::directory_iterator(
           "/proc/" + std::to_string(pid_) + "/fd", error)) {
    // A descriptor may be closed between the listing and this call; the error code then skips it
    // without an exception.
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.starts_with(prefix)) return true;
  }
  return false;
}

RunResult RunningTool::Wait() {
  RunResult result;
  result.ExitStatus = WaitFor(pid_, &result.PeakKiB);
  // The process is reaped and its number may be given to another, so the destructor must not
  // signal it.
  pid_ = -1;
  if (ownStdout_) result.Out = Text(scratchDir_ + "/stdout.txt");
  result.Err = Text(scratchDir_ + "/stderr.txt");
  return result;
}

RunResult RunStereoSplit(const std::vector<std::string>& args, const std::string& scratchDir,
                         const RunOptions& options) {
  return RunningTool(args, scratchDir, options).Wait();
}

// Both output streams go to the same terminal, so everything arrives mixed in Err, and Out stays
// empty.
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
  // The parent's copy has to be closed before draining: while it is open the terminal still has a
  // writer, and the read would wait forever.
  close(slave);
  RunResult result;
  // Reading comes before waiting, since a child that fills the terminal's buffer blocks until
  // someone reads.
  result.Err = DrainTerminal(master);
  close(master);
  result.ExitStatus = WaitFor(pid);
  return result;
}

}  // namespace cli_testing

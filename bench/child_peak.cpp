/*
 * Measures peak memory by running each piece of work in a forked child and taking ru_maxrss from
 * wait4 once that child ends. The picture and table helpers go through the same path, where a
 * negative peak means failure.
 */
#include "child_peak.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "figures.h"

namespace bench {

double PeakOfChild(const std::function<void()>& work) {
  // Unflushed output would otherwise be written twice, once by the child.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // An exception must not unwind into the child's copy of the caller's frames, and _exit skips
    // the inherited atexit handlers, leaving them to the parent.
    try {
      work();
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return static_cast<double>(usage.ru_maxrss) * 1024.0;  // ru_maxrss is in KiB
}

bool MakeInChild(const std::function<void()>& make) {
  if (PeakOfChild(make) >= 0) return true;
  std::fprintf(stderr, "cannot make the pictures\n");
  return false;
}

double StartPeakTable(const char* casesNote) {
  const double processAlone = PeakOfChild([] {});
  std::printf("Peak resident size (getrusage) of a fresh process per case%s:\n\n", casesNote);
  PrintTableHeader();
  return processAlone;
}

}  // namespace bench

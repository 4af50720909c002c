/*
 * Blocked signals stay pending until a detached thread takes one with sigwait, so the callback
 * runs as ordinary code, free of a signal handler's limits.
 */
#include "interrupts.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace cli {
namespace {

// Blocking and waiting share this set, as sigwait needs its signals blocked beforehand.
sigset_t Interrupts() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void BlockInterrupts() {
  const sigset_t set = Interrupts();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void WatchInterrupts(std::function<void(int)> onSignal) {
  std::thread([onSignal = std::move(onSignal)] {
    const sigset_t set = Interrupts();
    int signal = 0;
    // sigwait returns an error number on failure, so the loop ends with a signal taken.
    while (sigwait(&set, &signal) != 0) {
    }
    onSignal(signal);
  }).detach();
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "?";
  }
}

}  // namespace cli

#pragma once
// SIGINT, SIGTERM and SIGHUP end a run cleanly: one thread waits for them,
// the others never see them.

#include <functional>

namespace cli {

// Blocks the three signals in the calling thread, so in every thread it
// starts later; call before any other thread exists.
void BlockInterrupts();

// Starts the thread that waits for them. On the first it calls `onSignal`
// with the signal's number, which must not return (it ends the process).
void WatchInterrupts(std::function<void(int)> onSignal);

// "SIGINT" and so on.
const char* SignalName(int signal);

}  // namespace cli

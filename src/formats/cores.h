#pragma once
// The cores the writers share, as tokens: as many as the process may run
// threads of work at once. A thread that feeds writers (one per picture being
// split) holds one for as long as a writer of it lives; a helper takes one for
// each piece of work it runs, and none is left for it while every token is a
// caller's. So a batch on N jobs and the pictures' own helpers together never
// run more than N threads, and a picture alone has the other cores to itself.

namespace formats {

// How many threads may work at once: the machine's cores unless told
// otherwise. stereo-split hands in its --jobs before the first writer is made.
void ShareCores(unsigned threads);
unsigned SharedCores();

class TCores;

// One piece of work: it runs once each time it is handed in, on a helper or
// on the thread that handed it in. Run must not throw; a work keeps its own
// failure for its owner to see.
class TCoreWork {
 public:
  virtual ~TCoreWork() = default;
  virtual void Run() noexcept = 0;

 private:
  friend class TCores;
  enum class TState { Idle, Queued, Running };
  TState state_ = TState::Idle;
};

// A writer's place at the cores, made, used and destroyed on the thread that
// feeds the writer: the first seat on a thread takes the thread's token (after
// the helpers give one back, when they hold them all), the last gives it back.
// Every work handed in through a seat must be withdrawn or completed before
// the work is destroyed.
class TCoreSeat {
 public:
  TCoreSeat();
  ~TCoreSeat();
  TCoreSeat(const TCoreSeat&) = delete;
  TCoreSeat& operator=(const TCoreSeat&) = delete;

  // Queues `work` for the helpers, unless it is queued or running already.
  void Hand(TCoreWork& work);
  // On return `work` has run: here, when no helper had started it, or on
  // the helper that had.
  void Complete(TCoreWork& work);
  // Takes `work` back from the queue; one a helper runs is waited for.
  void Withdraw(TCoreWork& work);
  // Neither queued nor running: handed work has run.
  bool Finished(const TCoreWork& work) const;
  // Queued, and no helper has started it yet.
  bool Waiting(const TCoreWork& work) const;
  // A token is free, so a helper may start a queued work now.
  bool CoreFree() const;
};

}  // namespace formats

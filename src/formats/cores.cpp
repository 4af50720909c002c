#include "formats/cores.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace formats {

// The tokens, the queue of works and the helpers, one set for the process.
class TCores {
 public:
  // Never destroyed: helpers wait on it until the process ends.
  static TCores& Shared() {
    static TCores* const cores = new TCores;
    return *cores;
  }

  void SetLimit(unsigned threads) {
    const std::lock_guard lock(mutex_);
    limit_ = std::max(1u, threads);
    wake_.notify_all();
  }
  unsigned Limit() {
    const std::lock_guard lock(mutex_);
    return limit_;
  }

  // Callers go before helpers: none takes a new work while one waits.
  void TakeCallerToken() {
    std::unique_lock lock(mutex_);
    ++waitingCallers_;
    changed_.wait(lock, [&] { return working_ < limit_; });
    --waitingCallers_;
    ++working_;
  }
  void GiveCallerToken() {
    const std::lock_guard lock(mutex_);
    --working_;
    changed_.notify_all();
    wake_.notify_one();
  }

  void Hand(TCoreWork& work) {
    const std::lock_guard lock(mutex_);
    if (work.state_ != TCoreWork::TState::Idle) return;
    work.state_ = TCoreWork::TState::Queued;
    queue_.push_back(&work);
    // A caller holds a token whenever there is work, so limit_ - 1 helpers
    // are the most that can ever run beside the callers.
    if (idle_ == 0 && helpers_ + 1 < limit_) StartHelper();
    wake_.notify_one();
  }

  void Complete(TCoreWork& work) {
    std::unique_lock lock(mutex_);
    if (work.state_ == TCoreWork::TState::Queued) {
      Unqueue(work);
      work.state_ = TCoreWork::TState::Running;
      // The caller's own token covers the work it runs.
      lock.unlock();
      work.Run();
      lock.lock();
      work.state_ = TCoreWork::TState::Idle;
      return;
    }
    changed_.wait(lock, [&] { return work.state_ != TCoreWork::TState::Running; });
  }

  void Withdraw(TCoreWork& work) {
    std::unique_lock lock(mutex_);
    if (work.state_ == TCoreWork::TState::Queued) {
      Unqueue(work);
      work.state_ = TCoreWork::TState::Idle;
      return;
    }
    changed_.wait(lock, [&] { return work.state_ != TCoreWork::TState::Running; });
  }

  bool CoreFree() {
    const std::lock_guard lock(mutex_);
    return working_ < limit_;
  }
  bool Finished(const TCoreWork& work) { return Is(work, TCoreWork::TState::Idle); }
  bool Waiting(const TCoreWork& work) { return Is(work, TCoreWork::TState::Queued); }

 private:
  bool Is(const TCoreWork& work, TCoreWork::TState state) {
    const std::lock_guard lock(mutex_);
    return work.state_ == state;
  }

  void Unqueue(TCoreWork& work) { queue_.erase(std::find(queue_.begin(), queue_.end(), &work)); }

  // Without a thread to spare, the callers run their works themselves.
  void StartHelper() {
    try {
      std::thread([this] { Help(); }).detach();
      ++helpers_;
    } catch (const std::system_error&) {
    }
  }

  void Help() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock,
                 [&] { return !queue_.empty() && working_ < limit_ && waitingCallers_ == 0; });
      --idle_;
      TCoreWork* work = queue_.front();
      queue_.pop_front();
      work->state_ = TCoreWork::TState::Running;
      ++working_;
      lock.unlock();
      work->Run();
      lock.lock();
      work->state_ = TCoreWork::TState::Idle;
      --working_;
      changed_.notify_all();
      if (!queue_.empty()) wake_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;     // helpers: work queued, or a token free
  std::condition_variable changed_;  // callers: a work done, or a token free
  std::deque<TCoreWork*> queue_;
  unsigned limit_ = std::max(1u, std::thread::hardware_concurrency());
  unsigned working_ = 0;
  unsigned waitingCallers_ = 0;
  unsigned helpers_ = 0;
  unsigned idle_ = 0;
};

namespace {

// The writers alive on this thread share its one token.
thread_local unsigned t_seats = 0;

}  // namespace

void ShareCores(unsigned threads) { TCores::Shared().SetLimit(threads); }
unsigned SharedCores() { return TCores::Shared().Limit(); }

TCoreSeat::TCoreSeat() {
  if (t_seats == 0) TCores::Shared().TakeCallerToken();
  ++t_seats;
}

TCoreSeat::~TCoreSeat() {
  if (--t_seats == 0) TCores::Shared().GiveCallerToken();
}

void TCoreSeat::Hand(TCoreWork& work) { TCores::Shared().Hand(work); }
void TCoreSeat::Complete(TCoreWork& work) { TCores::Shared().Complete(work); }
void TCoreSeat::Withdraw(TCoreWork& work) { TCores::Shared().Withdraw(work); }
bool TCoreSeat::Finished(const TCoreWork& work) const { return TCores::Shared().Finished(work); }
bool TCoreSeat::Waiting(const TCoreWork& work) const { return TCores::Shared().Waiting(work); }
bool TCoreSeat::CoreFree() const { return TCores::Shared().CoreFree(); }

}  // namespace formats

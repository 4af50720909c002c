#include "formats/threaded_encoder.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace formats {
namespace {

// Enough rows that neither thread waits on the other's jitter, few enough
// bytes that memory stays flat.
constexpr std::size_t kMaxSlots = 16;
constexpr std::size_t kRingBytes = std::size_t{4} << 20;

class TThreadedEncoder final : public TRowEncoder {
 public:
  TThreadedEncoder(std::unique_ptr<TRowEncoder> encoder, std::size_t rowBytes, std::size_t slots)
      : encoder_(std::move(encoder)),
        rowBytes_(rowBytes),
        slots_(slots),
        ring_(slots * rowBytes),
        worker_([this] { Work(); }) {}

  ~TThreadedEncoder() override {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    rowReady_.notify_one();
    worker_.join();
  }

  void WriteRow(const std::uint8_t* packed) override {
    std::unique_lock lock(mutex_);
    rowTaken_.wait(lock, [&] { return queued_ < slots_ || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    // The worker reads only the slot at first_, which this never is while
    // fewer than all slots are queued.
    std::memcpy(Slot((first_ + queued_) % slots_), packed, rowBytes_);
    ++queued_;
    rowReady_.notify_one();
  }

  void Finish() override {
    {
      std::unique_lock lock(mutex_);
      rowTaken_.wait(lock, [&] { return queued_ == 0 || failure_; });
      if (failure_) std::rethrow_exception(failure_);
    }
    // The worker is idle now and touches the encoder no more.
    encoder_->Finish();
  }

 private:
  std::uint8_t* Slot(std::size_t index) { return ring_.data() + index * rowBytes_; }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      rowReady_.wait(lock, [&] { return queued_ > 0 || stop_; });
      if (stop_) return;
      std::uint8_t* row = Slot(first_);
      lock.unlock();
      std::exception_ptr failure;
      try {
        encoder_->WriteRow(row);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (failure) {
        failure_ = failure;
        queued_ = 0;
      } else {
        first_ = (first_ + 1) % slots_;
        --queued_;
      }
      rowTaken_.notify_one();
    }
  }

  std::unique_ptr<TRowEncoder> encoder_;
  std::size_t rowBytes_;
  std::size_t slots_;
  std::vector<std::uint8_t> ring_;
  std::mutex mutex_;
  std::condition_variable rowReady_;
  std::condition_variable rowTaken_;
  std::size_t first_ = 0;
  std::size_t queued_ = 0;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::thread worker_;  // last: it starts once everything above exists
};

}  // namespace

std::unique_ptr<TRowEncoder> OnOwnThread(std::unique_ptr<TRowEncoder> encoder,
                                         std::size_t rowBytes) {
  const std::size_t slots = std::min(kMaxSlots, kRingBytes / std::max<std::size_t>(rowBytes, 1));
  if (slots < 2) return encoder;
  return std::make_unique<TThreadedEncoder>(std::move(encoder), rowBytes, slots);
}

}  // namespace formats

#include "formats/threaded_encoder.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "formats/cores.h"

namespace formats {
namespace {

// Enough rows that neither side waits on the other's jitter, few enough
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
        drain_(*this) {}

  ~TThreadedEncoder() override { seat_.Withdraw(drain_); }

  void WriteRow(const std::uint8_t* packed) override {
    if (Queued() == slots_) {
      // No helper has made room: the caller drains the ring itself, or waits
      // for the helper that is at it.
      seat_.Hand(drain_);
      seat_.Complete(drain_);
    }
    ThrowFailure();
    std::size_t next;
    {
      const std::lock_guard lock(mutex_);
      next = (first_ + queued_) % slots_;
    }
    // The drain reads only the slots queued before it started, which this
    // never is while fewer than all slots are queued.
    std::memcpy(Slot(next), packed, rowBytes_);
    std::size_t queued;
    {
      const std::lock_guard lock(mutex_);
      queued = ++queued_;
    }
    // Half a ring at a time, so that a helper wakes for a few rows, not one.
    if (2 * queued >= slots_) seat_.Hand(drain_);
  }

  void Finish() override {
    while (Queued() > 0) {
      seat_.Hand(drain_);
      seat_.Complete(drain_);
    }
    // The drain may still be on its way out after its last row.
    seat_.Complete(drain_);
    ThrowFailure();
    encoder_->Finish();
  }

 private:
  struct TDrain final : TCoreWork {
    explicit TDrain(TThreadedEncoder& owner) : Owner(owner) {}
    void Run() noexcept override { Owner.Drain(); }
    TThreadedEncoder& Owner;
  };

  std::uint8_t* Slot(std::size_t index) { return ring_.data() + index * rowBytes_; }

  std::size_t Queued() {
    const std::lock_guard lock(mutex_);
    return queued_;
  }

  void ThrowFailure() {
    const std::lock_guard lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
  }

  // The rows queued when it starts, and no more: a drain that took rows as
  // they came would hold its core for the whole picture. After a failure the
  // rows are dropped.
  void Drain() noexcept {
    std::size_t rows;
    bool failed;
    {
      const std::lock_guard lock(mutex_);
      rows = queued_;
      failed = failure_ != nullptr;
    }
    for (std::size_t n = 0; n < rows; ++n) {
      if (!failed) {
        try {
          encoder_->WriteRow(Slot(first_));
        } catch (...) {
          failed = true;
          const std::lock_guard lock(mutex_);
          failure_ = std::current_exception();
        }
      }
      const std::lock_guard lock(mutex_);
      first_ = (first_ + 1) % slots_;
      --queued_;
    }
  }

  std::unique_ptr<TRowEncoder> encoder_;
  std::size_t rowBytes_;
  std::size_t slots_;
  std::vector<std::uint8_t> ring_;
  std::mutex mutex_;
  std::size_t first_ = 0;  // the drain's alone while it runs
  std::size_t queued_ = 0;
  std::exception_ptr failure_;
  TDrain drain_;
  TCoreSeat seat_;
};

}  // namespace

std::unique_ptr<TRowEncoder> OnSharedCores(std::unique_ptr<TRowEncoder> encoder,
                                           std::size_t rowBytes) {
  const std::size_t slots = std::min(kMaxSlots, kRingBytes / std::max<std::size_t>(rowBytes, 1));
  if (slots < 2) return encoder;
  return std::make_unique<TThreadedEncoder>(std::move(encoder), rowBytes, slots);
}

}  // namespace formats

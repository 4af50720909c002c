#pragma once
// The memory a run may hold for the pictures that cannot stream, shared by
// all its jobs. A job takes what its picture will hold before it decodes
// and gives it back when it is done; a job that does not fit beside the
// others waits for them, so the run never holds more than the machine, its
// cgroup or its address space allow, however many jobs there are.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// What the budget is made of; a limit that is absent does not count.
struct TMemoryFacts {
  // The machine's memory.
  std::uint64_t Physical = 0;
  // The least memory.max of our cgroup and those above it.
  std::optional<std::uint64_t> CgroupMax = std::nullopt;
  // RLIMIT_AS, what the process maps already, and what threads started
  // later will map (the colour module's).
  std::optional<std::uint64_t> AddressSpace = std::nullopt;
  std::uint64_t Mapped = 0;
  std::uint64_t Reserved = 0;
  // Each worker's thread stacks, malloc arenas, rows and encoders.
  unsigned Workers = 1;
  std::uint64_t PerWorker = 0;
};

// The least of the physical memory, the cgroup's limit and the address
// space left once the process's mappings, the threads to come and every
// worker's own are counted, less a sixteenth of it for what the estimates
// miss.
std::uint64_t BudgetOf(const TMemoryFacts& facts);

// This process's facts, for `workers` workers and `laterThreads` threads
// that a module starts of its own.
TMemoryFacts ReadMemoryFacts(unsigned workers, unsigned laterThreads);

// The path of the cgroup v2 line ("0::/a/b") in /proc/self/cgroup's text.
std::optional<std::string> CgroupPathOf(std::string_view procSelfCgroup);
// memory.max's text: bytes, or nothing for "max" and what cannot be read.
std::optional<std::uint64_t> MemoryMaxOf(std::string_view text);

// A size as --memory takes it: digits with an optional K, M or G (powers of
// 1024, either case). Nothing for anything else, for 0 and past 2^64.
std::optional<std::uint64_t> ParseSize(std::string_view text);

// A size for a message: "N KiB" below one MiB, "N MiB" from there on,
// rounded up, or down with `down`.
std::string ShowSize(std::uint64_t bytes, bool down = false);

class TMemoryBudget {
 public:
  explicit TMemoryBudget(std::uint64_t total) : total_(total) {}
  TMemoryBudget(const TMemoryBudget&) = delete;
  TMemoryBudget& operator=(const TMemoryBudget&) = delete;

  // What a job holds of the budget; given back when it is destroyed.
  class TLease {
   public:
    TLease() = default;
    TLease(TLease&& other) noexcept;
    TLease& operator=(TLease&& other) noexcept;
    ~TLease();

   private:
    friend class TMemoryBudget;
    TLease(TMemoryBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
    TMemoryBudget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
  };

  std::uint64_t Total() const { return total_; }

  // Waits until `bytes` fit beside what the other jobs hold, and takes them.
  // Jobs are served in the order they asked, so a large one is not passed
  // over for ever by small ones. Nothing, at once, when `bytes` exceed the
  // whole budget and so could never fit; 0 bytes are granted at once.
  std::optional<TLease> Take(std::uint64_t bytes);

  // Jobs waiting in Take now.
  std::size_t Waiting() const;

 private:
  void Give(std::uint64_t bytes);

  const std::uint64_t total_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t taken_ = 0;
  std::uint64_t nextTicket_ = 0;  // the next job to ask
  std::uint64_t serving_ = 0;     // the first job still waiting
};

}  // namespace cli

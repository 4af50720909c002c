/*
 * Works out how many bytes a run may hold and hands them out to jobs in turn. ReadMemoryFacts
 * gathers the figures, and BudgetOf turns them into one number without asking the system. Take
 * grants leases from a budget's total, and a lease that ends calls Give, which wakes the waiters.
 * The taken amount and the ticket counters change only under mutex_. A lease points back at its
 * budget, so the budget must outlive it.
 */
#include "memory_budget.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace cli {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Each job runs on up to three threads: its worker and the two frames'
// encoders. Each has its stack and may get a malloc arena of its own, which
// glibc reserves as 64 MiB of address space on a 64-bit system (HEAP_MAX_SIZE).
// A streaming job's rows, the encoders' rings and the libraries' states come
// on top.
constexpr std::uint64_t kThreadsPerJob = 3;
constexpr std::uint64_t kArenaBytes = 2 * 4 * kMiB * sizeof(long);
constexpr std::uint64_t kStreamingBytes = 16 * kMiB;

// A file that cannot be opened gives an empty text, which the two cgroup parsers turn into no
// value.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint64_t ThreadStackBytes() {
  std::size_t bytes = 8 * kMiB;
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &bytes);
    pthread_attr_destroy(&attributes);
  }
  return bytes;
}

// memory.max of the cgroup and of every cgroup above it, as far as they are
// seen from here: the least of them bounds us.
std::optional<std::uint64_t> CgroupMax() {
  const auto path = CgroupPathOf(ReadText("/proc/self/cgroup"));
  if (!path) return std::nullopt;
  std::optional<std::uint64_t> least;
  // For /a/b this reads the limits of /a/b, /a and the root in turn. The path starts with a slash,
  // so rfind finds one at every step before the root.
  for (std::string at = *path;;) {
    const std::string folder = at == "/" ? "" : at;
    if (const auto max = MemoryMaxOf(ReadText("/sys/fs/cgroup" + folder + "/memory.max"))) {
      least = least ? std::min(*least, *max) : *max;
    }
    if (folder.empty()) return least;
    const auto slash = at.rfind('/');
    at = slash == 0 ? "/" : at.substr(0, slash);
  }
}

std::uint64_t MappedBytes() {
  std::istringstream statm(ReadText("/proc/self/statm"));
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

std::uint64_t BudgetOf(const TMemoryFacts& facts) {
  std::uint64_t least = facts.Physical;
  if (facts.CgroupMax) least = std::min(least, *facts.CgroupMax);
  if (facts.AddressSpace) {
    const std::uint64_t own = facts.Mapped + facts.Reserved + facts.Workers * facts.PerWorker;
    // With a limit of 4096 MiB and 1028 MiB of own use, 3068 MiB are left. Own use at or above the
    // limit gives 0 instead of wrapping round.
    least = std::min(least, *facts.AddressSpace > own ? *facts.AddressSpace - own : 0);
  }
  return least - least / 16;
}

TMemoryFacts ReadMemoryFacts(unsigned workers, unsigned laterThreads) {
  TMemoryFacts facts;
  facts.Physical = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) *
                   static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  facts.CgroupMax = CgroupMax();
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    facts.AddressSpace = limit.rlim_cur;
  }
  facts.Mapped = MappedBytes();
  const std::uint64_t perThread = ThreadStackBytes() + kArenaBytes;
  facts.Reserved = laterThreads * perThread;
  facts.Workers = workers;
  facts.PerWorker = kThreadsPerJob * perThread + kStreamingBytes;
  return facts;
}

std::optional<std::string> CgroupPathOf(std::string_view text) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (line.starts_with("0::/")) return std::string(line.substr(3));
    // This has to come before the cut: npos + 1 is 0, which would remove nothing and loop for
    // ever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> MemoryMaxOf(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  std::uint64_t bytes = 0;
  const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  // The number must fill the whole text. A limit of 0 counts here, whereas ParseSize refuses it.
  if (text.empty() || error != std::errc() || at != text.data() + text.size()) return std::nullopt;
  return bytes;
}

std::optional<std::uint64_t> ParseSize(std::string_view text) {
  int shift = 0;
  if (!text.empty()) {
    switch (std::toupper(static_cast<unsigned char>(text.back()))) {
      case 'K':
        shift = 10;
        break;
      case 'M':
        shift = 20;
        break;
      case 'G':
        shift = 30;
        break;
      default:
        break;
    }
  }
  if (shift != 0) text.remove_suffix(1);
  std::uint64_t value = 0;
  const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The last test keeps the shift from losing high bits: with G the largest value is 2^34 - 1. A
  // lone suffix leaves an empty text and is refused.
  if (text.empty() || error != std::errc() || at != text.data() + text.size() || value == 0 ||
      value > (UINT64_MAX >> shift)) {
    return std::nullopt;
  }
  return value << shift;
}

std::string ShowSize(std::uint64_t bytes, bool down) {
  const bool small = bytes < kMiB;
  const std::uint64_t unit = small ? 1024 : kMiB;
  const std::uint64_t count = bytes / unit + (!down && bytes % unit != 0 ? 1 : 0);
  return std::to_string(count) + (small ? " KiB" : " MiB");
}

// The source loses its budget pointer, so only one of the two leases gives the bytes back.
TMemoryBudget::TLease::TLease(TLease&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(other.bytes_) {}

TMemoryBudget::TLease& TMemoryBudget::TLease::operator=(TLease&& other) noexcept {
  // Without this test a self-assignment would give the bytes back now and once more on
  // destruction.
  if (this != &other) {
    if (budget_ != nullptr) budget_->Give(bytes_);
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = other.bytes_;
  }
  return *this;
}

TMemoryBudget::TLease::~TLease() {
  if (budget_ != nullptr) budget_->Give(bytes_);
}

std::optional<TMemoryBudget::TLease> TMemoryBudget::Take(std::uint64_t bytes) {
  // Refused before a ticket is drawn, since a request that can never fit would block everyone
  // behind it.
  if (bytes > total_) return std::nullopt;
  if (bytes == 0) return TLease();
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = nextTicket_++;
  // With 10 in all and 6 taken, a job asking for 5 waits, and so does a later one asking for 3,
  // although 3 would fit.
  changed_.wait(lock, [&] { return ticket == serving_ && bytes <= total_ - taken_; });
  taken_ += bytes;
  ++serving_;
  // The next in line may fit beside this one.
  changed_.notify_all();
  return TLease(this, bytes);
}

std::size_t TMemoryBudget::Waiting() const {
  const std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(nextTicket_ - serving_);
}

// Wakes all waiters, because only the one whose ticket is due can go on and a single wake-up might
// reach another.
void TMemoryBudget::Give(std::uint64_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    taken_ -= bytes;
  }
  changed_.notify_all();
}

}  // namespace cli

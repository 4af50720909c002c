// The memory budget from its inputs, the texts it reads and shows, and the
// jobs that wait for it.

#include "memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace {

using cli::TMemoryBudget;
using cli::TMemoryFacts;

// Checks the budget in steps, from plain numbers up to threads. Case tables turn system limits
// into a budget and option texts into byte counts, and plain tests cover the cgroup texts and the
// sizes shown. The last tests draw leases from a small budget of 100 and start further threads for
// the jobs that must wait. Those threads report through atomic flags, and the main thread watches
// the budget's own count of waiters, so that no job is judged before it has asked.
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

struct BudgetCase {
  const char* Name;
  TMemoryFacts Facts;
  std::uint64_t Budget;
};

// GoogleTest finds this overload through the argument's namespace, so it must stay beside the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.Name; }

class BudgetOfTest : public testing::TestWithParam<BudgetCase> {};

// Mappings, reserved stacks and workers come off the address space before the sixteenth does. In
// the six-worker case 1616 MiB are left, a sixteenth is 101, and 1515 remain; taking the sixteenth
// first would give 1424.
TEST_P(BudgetOfTest, LeastOfTheLimitsLessASixteenth) {
  EXPECT_EQ(cli::BudgetOf(GetParam().Facts), GetParam().Budget);
}

// A limit that a case leaves out must not count as a limit of zero: physical memory alone gives 16
// - 1 = 15 GiB. Eight workers of 232 MiB need 1856 of 1024 MiB, and the budget must then be 0, not
// an unsigned difference wrapped round to a huge number.
INSTANTIATE_TEST_SUITE_P(
    Limits, BudgetOfTest,
    testing::Values(BudgetCase{"PhysicalAlone", {.Physical = 16 * kGiB}, 15 * kGiB},
                    BudgetCase{"CgroupBelowPhysical",
                               {.Physical = 16 * kGiB, .CgroupMax = 4 * kGiB},
                               3840 * kMiB},
                    BudgetCase{"CgroupAbovePhysical",
                               {.Physical = 8 * kGiB, .CgroupMax = 64 * kGiB},
                               7680 * kMiB},
                    // 3072 MiB less 64 mapped and six workers of 232 leave 1616 MiB.
                    BudgetCase{"AddressSpaceLessMappingsAndWorkers",
                               {.Physical = 16 * kGiB,
                                .AddressSpace = 3 * kGiB,
                                .Mapped = 64 * kMiB,
                                .Workers = 6,
                                .PerWorker = 232 * kMiB},
                               1515 * kMiB},
                    BudgetCase{"AddressSpaceAboveThePhysical",
                               {.Physical = 2 * kGiB,
                                .AddressSpace = 1024 * kGiB,
                                .Mapped = 64 * kMiB,
                                .Workers = 4,
                                .PerWorker = 232 * kMiB},
                               1920 * kMiB},
                    // 3072 MiB less 64 mapped, 15 threads of 72 to come and one worker.
                    BudgetCase{"AddressSpaceLessThreadsToCome",
                               {.Physical = 16 * kGiB,
                                .AddressSpace = 3 * kGiB,
                                .Mapped = 64 * kMiB,
                                .Reserved = 15 * 72 * kMiB,
                                .Workers = 1,
                                .PerWorker = 232 * kMiB},
                               1590 * kMiB},
                    BudgetCase{"WorkersTakeTheWholeAddressSpace",
                               {.Physical = 16 * kGiB,
                                .AddressSpace = 1 * kGiB,
                                .Mapped = 64 * kMiB,
                                .Workers = 8,
                                .PerWorker = 232 * kMiB},
                               0},
                    // The address space leaves 6 GiB, the cgroup allows 6.5.
                    BudgetCase{"AllThreeAddressSpaceLeast",
                               {.Physical = 32 * kGiB,
                                .CgroupMax = 6656 * kMiB,
                                .AddressSpace = 8 * kGiB,
                                .Mapped = 1 * kGiB,
                                .Workers = 2,
                                .PerWorker = 512 * kMiB},
                               5760 * kMiB}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CgroupTextTest, OwnCgroupIsTheVersionTwoLine) {
  EXPECT_EQ(cli::CgroupPathOf("0::/user.slice/run-1.scope\n"), "/user.slice/run-1.scope");
  // Lines of numbered hierarchies are passed over wherever they stand; the path comes from the
  // line that starts with "0::".
  EXPECT_EQ(cli::CgroupPathOf("12:memory:/old\n1:name=systemd:/x\n0::/new\n"), "/new");
  EXPECT_EQ(cli::CgroupPathOf("0::/\n"), "/");
  EXPECT_EQ(cli::CgroupPathOf("12:memory:/old\n"), std::nullopt);
  EXPECT_EQ(cli::CgroupPathOf(""), std::nullopt);
  EXPECT_EQ(cli::MemoryMaxOf("3221225472\n"), 3 * kGiB);
  // "max" is the kernel's word for no limit, so it gives no value rather than a large one.
  EXPECT_EQ(cli::MemoryMaxOf("max\n"), std::nullopt);
  EXPECT_EQ(cli::MemoryMaxOf(""), std::nullopt);
  // The whole text has to be a number. Reading only the leading digits would make this a limit of
  // 12 bytes.
  EXPECT_EQ(cli::MemoryMaxOf("12k\n"), std::nullopt);
}

struct SizeCase {
  const char* Name;
  const char* Text;
  // Empty when the text has to be refused.
  std::optional<std::uint64_t> Bytes;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.Name; }

class ParseSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(ParseSizeTest, DigitsAndAPowerOf1024) {
  EXPECT_EQ(cli::ParseSize(GetParam().Text), GetParam().Bytes);
}

// The largest number of GiB is 2^34 - 1, which makes 2^64 - 2^30 bytes and still fits. One more
// makes 2^64, which would wrap to 0 in 64 bits, so the range has to be checked before the
// multiplication is relied on.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseSizeTest,
    testing::Values(SizeCase{"Bytes", "123", 123}, SizeCase{"Kilo", "100k", 102400},
                    SizeCase{"Mega", "512M", 512 * kMiB}, SizeCase{"Giga", "4g", 4 * kGiB},
                    SizeCase{"LargestBytes", "18446744073709551615", UINT64_MAX},
                    SizeCase{"LargestGiga", "17179869183G", 17179869183 * kGiB},
                    SizeCase{"PastTwoToThe64", "17179869184G", std::nullopt},
                    SizeCase{"PastTwoToThe64InBytes", "18446744073709551616", std::nullopt},
                    SizeCase{"Zero", "0", std::nullopt}, SizeCase{"ZeroGiga", "0G", std::nullopt},
                    SizeCase{"UnitAlone", "M", std::nullopt}, SizeCase{"Tera", "1T", std::nullopt},
                    SizeCase{"Fraction", "1.5G", std::nullopt},
                    SizeCase{"Negative", "-1M", std::nullopt},
                    SizeCase{"Blank", " 5M", std::nullopt},
                    SizeCase{"UnitWithB", "5MB", std::nullopt},
                    SizeCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.Name); });

// Sizes round up unless the second argument is true: 1025 bytes show as 2 KiB, or as 1 KiB when
// rounded down. The unit changes at exactly one MiB, and 3 GiB are still shown in MiB.
TEST(ShowSizeTest, KibibytesBelowAMebibyteRoundedAsAsked) {
  EXPECT_EQ(cli::ShowSize(0), "0 KiB");
  EXPECT_EQ(cli::ShowSize(1), "1 KiB");
  EXPECT_EQ(cli::ShowSize(1025), "2 KiB");
  EXPECT_EQ(cli::ShowSize(1025, true), "1 KiB");
  EXPECT_EQ(cli::ShowSize(kMiB - 1, true), "1023 KiB");
  EXPECT_EQ(cli::ShowSize(kMiB), "1 MiB");
  EXPECT_EQ(cli::ShowSize(kMiB + 1), "2 MiB");
  EXPECT_EQ(cli::ShowSize(3 * kGiB + 1, true), "3072 MiB");
}

TEST(MemoryBudgetTest, MoreThanTheWholeIsRefusedAndNothingIsGrantedAtOnce) {
  TMemoryBudget budget(100);
  // No lease given back could ever make room for 101 of 100, so the answer has to come at once;
  // waiting would hang this single thread.
  EXPECT_FALSE(budget.Take(101).has_value());
  // The lease stays alive to the end of the test, so the request for 0 below meets a budget with
  // nothing left.
  const auto all = budget.Take(100);
  ASSERT_TRUE(all.has_value());
  // A job that holds nothing never waits, even with the budget all taken.
  EXPECT_TRUE(budget.Take(0).has_value());
  EXPECT_EQ(budget.Waiting(), 0u);
}

// Waits, within a bound, until `done` is set or `waiting` jobs wait.
void AwaitWaiting(const TMemoryBudget& budget, std::size_t waiting, const std::atomic<bool>& done) {
  // The steady clock keeps the bound at ten seconds even if the system time is changed meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // A set flag ends the wait early, so a job let through by mistake shows at once. Nothing is
  // returned about which condition ended the loop; the callers look at the flag themselves.
  while (!done && budget.Waiting() < waiting && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
}

TEST(MemoryBudgetTest, AJobThatDoesNotFitWaitsUntilAnotherGivesBack) {
  TMemoryBudget budget(100);
  // Held in an optional so that the lease can be given back in the middle of the test, not only at
  // its end.
  std::optional<TMemoryBudget::TLease> first = budget.Take(60);
  std::atomic<bool> done{false};
  std::thread second([&] {
    const auto lease = budget.Take(60);
    done = true;
  });
  // Without this wait the next check could pass merely because the second thread had not started
  // yet.
  AwaitWaiting(budget, 1, done);
  EXPECT_FALSE(done);
  // Has to come before the join: the second job needs 60 and only 40 are free, so joining first
  // would wait for ever.
  first.reset();
  second.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(budget.Waiting(), 0u);
}

// A small job that would fit does not pass a large one waiting before it,
// or a stream of small jobs could keep the large one waiting for ever.
TEST(MemoryBudgetTest, JobsAreServedInTheOrderTheyAsked) {
  TMemoryBudget budget(100);
  std::optional<TMemoryBudget::TLease> held = budget.Take(60);
  std::atomic<bool> largeDone{false}, smallDone{false};
  std::thread large([&] {
    const auto lease = budget.Take(60);
    largeDone = true;
  });
  // The large job must be in the queue before the small one starts, or the small one could ask
  // first and rightly get its 10.
  AwaitWaiting(budget, 1, largeDone);
  std::thread small([&] {
    const auto lease = budget.Take(10);
    smallDone = true;
  });
  AwaitWaiting(budget, 2, smallDone);
  // 40 are free and the small job wants only 10, so nothing but its place behind the large one
  // holds it back.
  EXPECT_FALSE(smallDone);
  EXPECT_FALSE(largeDone);
  // With 100 free again both jobs fit together, 60 + 10 = 70, so both joins come to an end.
  held.reset();
  large.join();
  small.join();
  EXPECT_TRUE(largeDone && smallDone);
}

}  // namespace

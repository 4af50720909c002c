// The shared cores: works run once each, no more of them at a time than the
// tokens allow beside the callers, a caller waits for a token, and a work
// taken back never runs.

#include "formats/cores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace {

using formats::TCoreSeat;
using formats::TCoreWork;

// How many works run at once, how many on helpers, and how many threads
// work at once: the seated callers, busy or waiting, and the helpers.
struct TCount {
  std::atomic<int> Running{0};
  std::atomic<int> MostRunning{0};
  std::atomic<int> Seated{0};
  std::atomic<int> OnHelpers{0};
  std::atomic<int> MostOnHelpers{0};
  std::atomic<int> MostAtWork{0};
  std::atomic<int> Runs{0};
};

void Raise(std::atomic<int>& most, int value) {
  for (int seen = most.load(); value > seen && !most.compare_exchange_weak(seen, value);) {
  }
}

class TCountedWork final : public TCoreWork {
 public:
  TCountedWork(TCount& count, std::thread::id caller) : count_(count), caller_(caller) {}
  void Run() noexcept override {
    const bool helper = std::this_thread::get_id() != caller_;
    Raise(count_.MostRunning, ++count_.Running);
    if (helper) {
      const int onHelpers = ++count_.OnHelpers;
      Raise(count_.MostOnHelpers, onHelpers);
      Raise(count_.MostAtWork, onHelpers + count_.Seated);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    if (helper) --count_.OnHelpers;
    --count_.Running;
    ++count_.Runs;
    ++RunsOfThis;
  }
  std::atomic<int> RunsOfThis{0};

 private:
  TCount& count_;
  std::thread::id caller_;
};

// A caller's life: seated beside the others, it hands in its works a few at
// a time, completing the oldest.
void Call(TCount& count, int works, std::latch& seated) {
  TCoreSeat seat;
  ++count.Seated;
  seated.arrive_and_wait();
  std::vector<std::unique_ptr<TCountedWork>> all;
  for (int i = 0; i < works; ++i) {
    all.push_back(std::make_unique<TCountedWork>(count, std::this_thread::get_id()));
    seat.Hand(*all.back());
    if (i >= 3) seat.Complete(*all[static_cast<std::size_t>(i - 3)]);
  }
  for (auto& work : all) seat.Complete(*work);
  for (auto& work : all) EXPECT_EQ(work->RunsOfThis, 1);
  // Counted only while the token is surely held: the count never runs ahead
  // of the tokens, so a helper past them shows.
  --count.Seated;
}

struct TLimitCase {
  const char* Name;
  unsigned Cores;
  int Callers;
};

class CoresLimitTest : public testing::TestWithParam<TLimitCase> {};

TEST_P(CoresLimitTest, RunsEveryWorkOnceAndNoMoreAtATimeThanTheTokens) {
  const TLimitCase& c = GetParam();
  formats::ShareCores(c.Cores);
  TCount count;
  constexpr int kWorks = 60;
  std::latch seated(c.Callers);
  std::vector<std::thread> callers;
  for (int i = 0; i < c.Callers; ++i) {
    callers.emplace_back([&] { Call(count, kWorks, seated); });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(count.Runs, c.Callers * kWorks);
  EXPECT_LE(count.MostRunning, static_cast<int>(c.Cores));
  // The callers hold a token each while seated; helpers have the rest.
  EXPECT_LE(count.MostAtWork, static_cast<int>(c.Cores));
  if (c.Cores > static_cast<unsigned>(c.Callers)) {
    EXPECT_GT(count.MostOnHelpers, 0) << "no helper ever ran";
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, CoresLimitTest,
                         testing::Values(TLimitCase{"one_core_one_caller", 1, 1},
                                         TLimitCase{"four_cores_one_caller", 4, 1},
                                         TLimitCase{"four_cores_two_callers", 4, 2},
                                         TLimitCase{"three_cores_three_callers", 3, 3}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CoresTest, AWorkTakenBackNeverRuns) {
  // One token, the caller's: no helper may start the work.
  formats::ShareCores(1);
  TCount count;
  TCoreSeat seat;
  TCountedWork work(count, std::this_thread::get_id());
  seat.Hand(work);
  EXPECT_TRUE(seat.Waiting(work));
  seat.Withdraw(work);
  EXPECT_TRUE(seat.Finished(work));
  EXPECT_EQ(work.RunsOfThis, 0);
}

TEST(CoresTest, ASecondCallerWaitsForTheFirstsToken) {
  formats::ShareCores(1);
  std::atomic<bool> seated{false};
  auto first = std::make_unique<TCoreSeat>();
  std::thread second([&] {
    const TCoreSeat seat;
    seated = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(seated) << "two callers at work on one core";
  first.reset();
  second.join();
  EXPECT_TRUE(seated);
}

TEST(CoresTest, SeatsOfOneThreadShareItsTokenTillTheLastGoes) {
  formats::ShareCores(1);
  auto left = std::make_unique<TCoreSeat>();
  // On one core a second token would never come: this one shares the first's.
  auto right = std::make_unique<TCoreSeat>();
  left.reset();
  std::atomic<bool> seated{false};
  std::thread other([&] {
    const TCoreSeat seat;
    seated = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(seated) << "the token went back while a seat of its thread lived";
  right.reset();
  other.join();
  EXPECT_TRUE(seated);
}

}  // namespace

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "service/supervision/stop_grace.h"

namespace velquor {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// Never early, and late by no more than even a very busy machine can explain.
constexpr auto kLateness = 20s;

TEST(StopGrace, APassThatStallsAfterAStopIsToldOnceNeverEarly) {
  PassProgress progress;
  StopGrace grace(progress, 1s);
  progress.Begin();
  std::promise<std::string> told;
  int calls = 0;
  grace.PassBegins([&](const std::string& reason) {
    if (++calls == 1) told.set_value(reason);
  });
  std::this_thread::sleep_for(1500ms);  // a stall before any stop is no matter
  const auto stop = SteadyClock::now();
  grace.StopRequested();
  auto reason = told.get_future();
  ASSERT_EQ(reason.wait_for(1s + kLateness), std::future_status::ready);
  EXPECT_GE(SteadyClock::now() - stop, 1s);
  EXPECT_EQ(reason.get(), "the pass made no progress for 1 s after the stop");
  std::this_thread::sleep_for(3s);
  grace.PassEnds();
  EXPECT_EQ(calls, 1);
}

TEST(StopGrace, ProgressEveryFewMomentsKeepsThePassGoing) {
  // Steps every 100 ms for longer than the grace, as the process's one record of progress tells
  // them: only a stall of the test itself 40 times longer than that could let the grace run out.
  PassProgress progress;
  StopGrace grace(progress, 4s);
  progress.Begin();
  std::atomic<bool> told = false;
  grace.PassBegins([&](const std::string&) { told = true; });
  grace.StopRequested();
  for (int row = 0; row < 60; ++row) {
    std::this_thread::sleep_for(100ms);
    progress.Moved({});
  }
  grace.PassEnds();
  EXPECT_FALSE(told);
}

TEST(StopGrace, NoPassIsToldOnceItHasEndedNorAPassThatBeginsAfterTheStopBeforeItsGrace) {
  PassProgress progress;
  StopGrace grace(progress, 1s);
  progress.Begin();
  bool first_told = false;
  grace.PassBegins([&](const std::string&) { first_told = true; });
  grace.PassEnds();
  progress.End();
  grace.StopRequested();
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(first_told);
  // The grace of a pass that begins after the stop runs from its beginning.
  std::promise<void> told;
  const auto begin = SteadyClock::now();
  progress.Begin();
  grace.PassBegins([&](const std::string&) { told.set_value(); });
  ASSERT_EQ(told.get_future().wait_for(1s + kLateness), std::future_status::ready);
  EXPECT_GE(SteadyClock::now() - begin, 1s);
  grace.PassEnds();
}

}  // namespace
}  // namespace velquor

#include "service/framework/message_loop.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace velquor {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// A message loop running on a thread of its own that notes the time and thread of every tick.
class LoopThread {
 public:
  LoopThread() : thread_([this] { loop.Run([](const std::exception&) {}); }) {}
  ~LoopThread() {
    loop.PostQuit();
    thread_.join();
  }

  std::function<void()> Recorder() {
    return [this] {
      std::lock_guard lock(mutex_);
      ticks_.push_back(SteadyClock::now());
      tick_thread_ = std::this_thread::get_id();
    };
  }
  std::vector<SteadyClock::time_point> Ticks() {
    std::lock_guard lock(mutex_);
    return ticks_;
  }
  // Waits (generously) for the nth tick and gives its time.
  SteadyClock::time_point WaitForTick(size_t n) {
    for (auto until = SteadyClock::now() + 20s; SteadyClock::now() < until; std::this_thread::sleep_for(5ms)) {
      const auto ticks = Ticks();
      if (ticks.size() >= n) return ticks[n - 1];
    }
    ADD_FAILURE() << "no tick " << n;
    return SteadyClock::time_point::max();
  }
  std::thread::id TickThread() {
    std::lock_guard lock(mutex_);
    return tick_thread_;
  }
  std::thread::id LoopThreadId() const { return thread_.get_id(); }

  MessageLoop loop;

 private:
  std::mutex mutex_;
  std::vector<SteadyClock::time_point> ticks_;
  std::thread::id tick_thread_;
  std::thread thread_;
};

TEST(Timer, IsCreatedDisabledAndCutsLongPeriods) {
  MessageLoop loop;
  Timer timer(loop, 60000, [] {});
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 60000u);
  for (uint32_t period : {0x80000000u, 0xFFFFFFFFu, 0xFFFB6C20u}) {  // the last is MINUTOS -1
    timer.SetInterval(period);
    EXPECT_EQ(timer.Interval(), 2147483647u);
  }
  timer.SetInterval(2147483647u);
  EXPECT_EQ(timer.Interval(), 2147483647u);
}

TEST(Timer, TicksOnTheLoopThreadOnePeriodAfterBeingArmedFromAnotherThread) {
  LoopThread host;
  Timer timer(host.loop, 100, host.Recorder());
  const auto armed = SteadyClock::now();
  timer.SetEnabled(true);
  const auto first = host.WaitForTick(1);
  const auto third = host.WaitForTick(3);
  timer.SetEnabled(false);
  EXPECT_GE(first - armed, 100ms);
  EXPECT_GE(third - armed, 300ms);
  EXPECT_EQ(host.TickThread(), host.LoopThreadId());
}

TEST(Timer, ArmingAnewRestartsTheCountAndTheSamePeriodLeavesItAlone) {
  LoopThread host;
  Timer timer(host.loop, 1000, host.Recorder());
  const auto armed = SteadyClock::now();
  timer.SetEnabled(true);
  std::this_thread::sleep_for(500ms);
  timer.SetInterval(1000);
  timer.SetEnabled(true);
  const auto first = host.WaitForTick(1);
  EXPECT_GE(first - armed, 1000ms);
  EXPECT_LT(first - armed, 1500ms) << "the count was restarted";

  timer.SetEnabled(false);
  timer.SetEnabled(true);
  auto rearmed = SteadyClock::now();
  EXPECT_GE(host.WaitForTick(2) - rearmed, 1000ms);

  rearmed = SteadyClock::now();
  timer.SetInterval(300);
  EXPECT_GE(host.WaitForTick(3) - rearmed, 300ms);
}

TEST(Timer, APeriodOfZeroOrDisablingDisarms) {
  LoopThread host;
  Timer timer(host.loop, 0, host.Recorder());
  timer.SetEnabled(true);
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(host.Ticks().empty());

  timer.SetInterval(20);
  host.WaitForTick(2);
  timer.SetInterval(0);
  const size_t after_zero = host.Ticks().size();
  std::this_thread::sleep_for(300ms);
  EXPECT_LE(host.Ticks().size(), after_zero + 1);  // at most the tick that was under way

  timer.SetInterval(20);
  const size_t before = host.Ticks().size();
  host.WaitForTick(before + 1);
  timer.SetEnabled(false);
  const size_t after_disable = host.Ticks().size();
  std::this_thread::sleep_for(300ms);
  EXPECT_LE(host.Ticks().size(), after_disable + 1);
}

}  // namespace
}  // namespace velquor

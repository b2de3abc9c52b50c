#include <chrono>

#include <gtest/gtest.h>

#include "service/pass_progress.h"

namespace velquor {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// A pass counts as stuck once it has not moved for the bound, counted from its beginning or its
// last move; with no pass in hand there is nothing to be stuck.
TEST(PassProgress, APassInHandIsStuckOnceItHasNotMovedForTheBound) {
  PassProgress progress;
  const SteadyClock::time_point before = SteadyClock::now();
  EXPECT_TRUE(progress.MovedWithin(kMostTimeWithoutMoving, before + 24h));

  progress.Begin();
  const SteadyClock::time_point began = SteadyClock::now();
  EXPECT_TRUE(progress.MovedWithin(kMostTimeWithoutMoving, began + kMostTimeWithoutMoving - 1s));
  EXPECT_FALSE(progress.MovedWithin(kMostTimeWithoutMoving, began + kMostTimeWithoutMoving + 1s));

  PassSummary so_far;
  so_far.delivered = 7;
  progress.Moved(so_far);
  const SteadyClock::time_point moved = SteadyClock::now();
  EXPECT_TRUE(progress.MovedWithin(kMostTimeWithoutMoving, moved + kMostTimeWithoutMoving - 1s));
  EXPECT_FALSE(progress.MovedWithin(kMostTimeWithoutMoving, moved + kMostTimeWithoutMoving + 1s));
  EXPECT_EQ(progress.InHand()->delivered, 7);

  progress.End();
  EXPECT_TRUE(progress.MovedWithin(kMostTimeWithoutMoving, moved + 24h));
  EXPECT_FALSE(progress.InHand());
}

}  // namespace
}  // namespace velquor

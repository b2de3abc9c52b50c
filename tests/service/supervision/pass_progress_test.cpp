#include <chrono>

#include <gtest/gtest.h>

#include "service/supervision/pass_progress.h"

namespace velquor {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// A pass counts as stuck once it has not moved for its bound, counted from its beginning or its
// last move; with no pass in hand, the main loop counts as stuck once it has not turned for its
// bound, counted from its last turn or the end of the last pass.
TEST(PassProgress, ThePassInHandOrElseTheMainLoopMustHaveMovedWithinItsBound) {
  PassProgress progress;
  const SteadyClock::time_point created = SteadyClock::now();
  EXPECT_TRUE(progress.AliveAt(created + kMostTimeLoopStill - 1s));
  EXPECT_FALSE(progress.AliveAt(created + kMostTimeLoopStill + 1s)) << "a loop that stopped turning";
  EXPECT_FALSE(progress.MovedAt());

  progress.Begin();
  const SteadyClock::time_point began = SteadyClock::now();
  // The loop does not turn while its thread runs the pass: the pass's own bound applies.
  EXPECT_TRUE(progress.AliveAt(began + kMostTimeWithoutMoving - 1s));
  EXPECT_FALSE(progress.AliveAt(began + kMostTimeWithoutMoving + 1s));

  PassSummary so_far;
  so_far.delivered = 7;
  progress.Moved(so_far);
  const SteadyClock::time_point moved = SteadyClock::now();
  EXPECT_GE(*progress.MovedAt(), began);
  EXPECT_TRUE(progress.AliveAt(moved + kMostTimeWithoutMoving - 1s));
  EXPECT_FALSE(progress.AliveAt(moved + kMostTimeWithoutMoving + 1s));
  EXPECT_EQ(progress.InHand()->delivered, 7);

  progress.End();  // the loop has its thread back
  const SteadyClock::time_point ended = SteadyClock::now();
  EXPECT_TRUE(progress.AliveAt(ended + kMostTimeLoopStill - 1s));
  EXPECT_FALSE(progress.AliveAt(ended + kMostTimeLoopStill + 1s));
  EXPECT_FALSE(progress.InHand());
  progress.LoopTurned();
  EXPECT_TRUE(progress.AliveAt(SteadyClock::now() + kMostTimeLoopStill - 1s));
  progress.Moved(so_far);  // no pass in hand: nothing to move
  EXPECT_FALSE(progress.MovedAt());
}

}  // namespace
}  // namespace velquor

#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "integration/database_time_limits.h"
#include "integration/pass/pass_summary.h"

namespace velquor {

// How long a pass may go without moving (getting under way, or doing a row) before it counts as
// stuck: longer than any one database call may wait (2 minutes for an Oracle round trip and for a
// Firebird call), whose failure moves the pass on, and as long as a stop waits for a pass that
// does not move.
inline constexpr std::chrono::minutes kMostTimeWithoutMoving{5};
static_assert(kMostTimeWithoutMoving > kDatabaseTimeLimits.oracle_call &&
              kMostTimeWithoutMoving > kDatabaseTimeLimits.firebird_connect &&
              kMostTimeWithoutMoving > kDatabaseTimeLimits.firebird_call);

// The pass in hand on the main thread, as the service's other threads may read it: whether one
// is in hand and how far it has come.
class PassProgress {
 public:
  // A tick's pass begins (before its lock and settings), or has ended whichever way.
  void Begin();
  void End();
  // The pass got under way or did a row: its counts so far.
  void Moved(const PassSummary& so_far);

  // The counts of the pass in hand so far; nothing while no pass is in hand.
  std::optional<PassSummary> InHand() const;
  // Whether no pass is in hand at now, or the one in hand began or last moved less than bound
  // before.
  bool MovedWithin(std::chrono::steady_clock::duration bound, std::chrono::steady_clock::time_point now) const;

 private:
  mutable std::mutex mutex_;
  std::optional<PassSummary> in_hand_;
  std::chrono::steady_clock::time_point moved_at_;
};

}  // namespace velquor

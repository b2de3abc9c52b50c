#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "service/framework/time_limits.h"
#include "integration/pass/pass_summary.h"

namespace velquor {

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

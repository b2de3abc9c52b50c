#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "integration/pass/pass_summary.h"
#include "integration/time_limits.h"

namespace velquor {

// The one record of the process's life, as the service's other threads read it: whether a pass is
// in hand on the main thread, how far it has come and when it last moved, and when the main loop
// last turned outside a pass. The watchdog's reports, the stop grace and the status line all read
// it.
class PassProgress {
 public:
  using SteadyClock = std::chrono::steady_clock;

  PassProgress();

  // A tick's pass begins (before its lock and settings), or has ended whichever way; the main loop
  // has the thread back then.
  void Begin();
  void End();
  // The pass moved: a step of its opening, a settled record or a row; its counts so far.
  void Moved(const PassSummary& so_far);
  // The main loop turned, outside a pass.
  void LoopTurned();

  // The counts of the pass in hand so far; nothing while no pass is in hand.
  std::optional<PassSummary> InHand() const;
  // When the pass in hand began or last moved; nothing while no pass is in hand.
  std::optional<SteadyClock::time_point> MovedAt() const;
  // Whether the process shows life at now: the pass in hand moved less than pass_bound before, or,
  // with none in hand, the main loop turned less than loop_bound before.
  bool AliveAt(SteadyClock::time_point now, SteadyClock::duration pass_bound = kMostTimeWithoutMoving,
               SteadyClock::duration loop_bound = kMostTimeLoopStill) const;

 private:
  mutable std::mutex mutex_;
  std::optional<PassSummary> in_hand_;
  SteadyClock::time_point moved_at_;
  SteadyClock::time_point loop_turned_at_;
};

}  // namespace velquor

#pragma once

#include <mutex>
#include <optional>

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

 private:
  mutable std::mutex mutex_;
  std::optional<PassSummary> in_hand_;
};

}  // namespace velquor

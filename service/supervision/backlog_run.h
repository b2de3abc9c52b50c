#pragma once

#include <optional>

#include "integration/pass/pass_summary.h"
#include "integration/system/clock.h"

namespace velquor {

// Passes back to back while a backlog lasts: a pass that selected its full 999 rows, reached each
// and delivered one at least is followed at once by the next, up to the settings' most passes in
// a row; then the period applies again.
class BacklogRun {
 public:
  // How far the run has come, for the status line of the pass in hand.
  struct SoFar {
    TimePoint since;        // when its first pass began
    int pass = 0;           // the number of the pass in hand in the run, 2 or more
    int most = 0;           // the settings' most passes in a row
    int delivered = 0;      // by the passes before the one in hand
    PassSummary last_pass;  // what the pass before the one in hand did and left
  };

  // A pass begins at began: the first of a run gives the run its beginning.
  void PassBegins(TimePoint began);
  // After a pass that ran: whether the next one comes at once.
  bool NextFollows(const PassSummary& last, int most_in_a_row);
  // After a pass that failed as a whole, was skipped or was stopped: the period applies.
  void End();
  // The run the pass in hand belongs to, when it followed another at once.
  std::optional<SoFar> InRun() const;

 private:
  int in_a_row_ = 0;  // passes of the run so far
  SoFar so_far_;
};

}  // namespace velquor

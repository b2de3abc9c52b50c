#pragma once

#include "integration/pass/pass_summary.h"

namespace velquor {

// Passes back to back while a backlog lasts: a pass that selected its full 999 rows, reached each
// and delivered one at least is followed at once by the next, up to the settings' most passes in
// a row; then the period applies again.
class BacklogRun {
 public:
  // After a pass that ran: whether the next one comes at once.
  bool NextFollows(const PassSummary& last, int most_in_a_row);
  // After a pass that failed as a whole, was skipped or was stopped: the period applies.
  void End() { in_a_row_ = 0; }

 private:
  int in_a_row_ = 0;  // passes of the run so far
};

}  // namespace velquor

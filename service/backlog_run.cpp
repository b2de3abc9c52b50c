#include "service/backlog_run.h"

#include "integration/settings/settings.h"

namespace velquor {

bool BacklogRun::NextFollows(const PassSummary& last, int most_in_a_row) {
  // A pass that ended before its last row (a connection lost, a stop) waits for the period.
  const bool backlog = last.selected >= kMostRowsAPass && last.delivered > 0 && last.NotReached() == 0 &&
                       !last.connection_error;
  ++in_a_row_;
  if (backlog && in_a_row_ < most_in_a_row) return true;
  End();
  return false;
}

}  // namespace velquor

#include "service/supervision/backlog_run.h"

#include "integration/settings/settings.h"

namespace velquor {

void BacklogRun::PassBegins(TimePoint began) {
  if (in_a_row_ == 0) so_far_.since = began;
}

bool BacklogRun::NextFollows(const PassSummary& last, int most_in_a_row) {
  // A pass that ended before its last row (a connection lost, a stop) waits for the period.
  const bool backlog = last.selected >= kMostRowsAPass && last.delivered > 0 && last.NotReached() == 0 &&
                       !last.connection_error;
  ++in_a_row_;
  if (backlog && in_a_row_ < most_in_a_row) {
    so_far_.pass = in_a_row_ + 1;
    so_far_.most = most_in_a_row;
    so_far_.delivered += last.delivered;
    so_far_.last_pass = last;
    return true;
  }
  End();
  return false;
}

void BacklogRun::End() {
  in_a_row_ = 0;
  so_far_ = {};
}

std::optional<BacklogRun::SoFar> BacklogRun::InRun() const {
  if (in_a_row_ == 0) return std::nullopt;
  return so_far_;
}

}  // namespace velquor

#include "service/backlog_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velquor {
namespace {

PassSummary Pass(int selected, int delivered, int failed) {
  PassSummary summary;
  summary.selected = selected;
  summary.delivered = delivered;
  summary.failed = failed;
  return summary;
}

// Which of a row of passes the next one follows at once.
TEST(BacklogRun, PassesFollowAtOnceWhileEachTookItsFullSelectionAndDeliveredSome) {
  // A row left for its earlier delivery, unsettled yet, is no row the pass failed to reach.
  PassSummary skipping = Pass(999, 998, 0);
  skipping.skipped = 1;
  PassSummary unconnected = Pass(999, 999, 0);
  unconnected.connection_error = "ORA-03113: end-of-file on communication channel";
  struct Case {
    std::string what;
    int most;
    std::vector<PassSummary> passes;
    std::vector<bool> follows;
  };
  const std::vector<Case> cases = {
      {"the default: never", 1, {Pass(999, 999, 0), Pass(999, 999, 0)}, {false, false}},
      {"up to the most, then the period, then a new run",
       3,
       {Pass(999, 999, 0), Pass(999, 500, 499), Pass(999, 999, 0), Pass(999, 999, 0)},
       {true, true, false, true}},
      {"the backlog is drained", 5, {Pass(999, 999, 0), Pass(12, 12, 0), Pass(999, 1, 998)}, {true, false, true}},
      {"nothing delivered: only failing rows wait", 5, {Pass(999, 0, 999)}, {false}},
      {"ended early: a stop or a lost connection", 5, {Pass(999, 400, 0)}, {false}},
      {"a connection failed", 5, {unconnected}, {false}},
      {"a skipped row", 5, {skipping, skipping}, {true, true}},
  };
  for (const Case& c : cases) {
    BacklogRun run;
    for (size_t i = 0; i < c.passes.size(); ++i)
      EXPECT_EQ(run.NextFollows(c.passes[i], c.most), c.follows[i]) << c.what << ", pass " << i + 1;
  }
  // A pass that failed as a whole, or a skipped tick, ends the run: the count begins again.
  BacklogRun run;
  EXPECT_TRUE(run.NextFollows(Pass(999, 999, 0), 2));
  run.End();
  EXPECT_TRUE(run.NextFollows(Pass(999, 999, 0), 2));
  EXPECT_FALSE(run.NextFollows(Pass(999, 999, 0), 2));
}

}  // namespace
}  // namespace velquor

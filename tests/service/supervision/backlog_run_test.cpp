#include "service/supervision/backlog_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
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

// What the status line tells of a run: since when, which pass of how many, the rows its earlier
// passes delivered and what the last of them left; nothing outside a run.
TEST(BacklogRun, TellsTheRunOfThePassInHand) {
  const TimePoint t0 = std::chrono::system_clock::from_time_t(1'800'000'000);
  const auto at = [&](int s) { return t0 + std::chrono::seconds(s); };
  BacklogRun run;
  run.PassBegins(at(0));
  EXPECT_FALSE(run.InRun());  // the first pass is no run yet
  ASSERT_TRUE(run.NextFollows(Pass(999, 990, 9), 3));
  run.PassBegins(at(5));
  std::optional<BacklogRun::SoFar> so_far = run.InRun();
  ASSERT_TRUE(so_far);
  EXPECT_EQ(so_far->since, at(0));
  EXPECT_EQ(so_far->pass, 2);
  EXPECT_EQ(so_far->most, 3);
  EXPECT_EQ(so_far->delivered, 990);
  EXPECT_EQ(so_far->last_pass.failed, 9);
  ASSERT_TRUE(run.NextFollows(Pass(999, 999, 0), 3));
  run.PassBegins(at(9));
  so_far = run.InRun();
  ASSERT_TRUE(so_far);
  EXPECT_EQ(so_far->since, at(0));
  EXPECT_EQ(so_far->pass, 3);
  EXPECT_EQ(so_far->delivered, 1989);
  EXPECT_EQ(so_far->last_pass.failed, 0);
  // The most passes in a row, or a pass that failed as a whole, end the run; the next one begins anew.
  EXPECT_FALSE(run.NextFollows(Pass(999, 999, 0), 3));
  EXPECT_FALSE(run.InRun());
  run.PassBegins(at(300));
  ASSERT_TRUE(run.NextFollows(Pass(999, 999, 0), 3));
  run.PassBegins(at(301));
  EXPECT_EQ(run.InRun()->since, at(300));
  EXPECT_EQ(run.InRun()->delivered, 999);
  run.End();
  EXPECT_FALSE(run.InRun());
}

}  // namespace
}  // namespace velquor

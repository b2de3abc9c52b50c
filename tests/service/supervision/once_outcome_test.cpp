// How a pass that ran ends for a script: a stop, a lost connection and skipped rows each told as
// what they were, apart from one another.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/supervision/once_outcome.h"

namespace velquor {
namespace {

using Lines = std::vector<std::string>;

const OncePlaces kPlaces{"ERRO", "tarsinel.\"INTERFACE_ORCL\"", "/opt/velquor/bin/LogQVIntegracao.txt",
                         "localhost:/srv/velquor.fdb"};

struct OutcomeCase {
  const char* name;
  PassSummary summary;
  OnceExitCode code;
  Lines lines;
};

PassSummary Summary(int selected, int delivered, int failed, int skipped, bool walked) {
  PassSummary summary;
  summary.selected = selected;
  summary.delivered = delivered;
  summary.failed = failed;
  summary.skipped = skipped;
  summary.walked = walked;
  summary.oracle_opened = summary.firebird_opened = true;
  return summary;
}

PassSummary Stopped(PassSummary summary) {
  summary.stopped = true;
  return summary;
}

PassSummary Lost(PassSummary summary) {
  summary.firebird_lost = true;
  return summary;
}

const std::string kSkipped3 =
    "1 of 3 rows were skipped and stay pending: an earlier delivery of theirs is not settled yet, or another process "
    "marked them; the log says which";

const OutcomeCase kCases[] = {
    {"Clean", Summary(3, 3, 0, 0, true), kOncePassClean, {}},
    // A row left for its unsettled delivery is neither failed nor left by a stop.
    {"SkippedRowIsToldAndTheCodeStaysClean", Summary(3, 2, 0, 1, true), kOncePassClean, {kSkipped3}},
    {"StopLeavesRowsApartFromTheSkipped",
     Stopped(Summary(3, 1, 0, 1, false)),
     kOnceStopped,
     {kSkipped3, "The pass was stopped: 1 of 3 rows were left pending for the next pass"}},
    // Stopped at the opening's execute or fetch: nothing was selected, nothing done.
    {"StopBeforeTheRowsWereSelected",
     Stopped(Summary(0, 0, 0, 0, false)),
     kOnceStopped,
     {"The pass was stopped before it had selected its rows: they wait for the next pass"}},
    {"StopAfterTheLastRowKeepsThePassesCode", Stopped(Summary(2, 1, 1, 0, true)), kOnceRowsFailed,
     {"1 of 2 rows failed and stay pending: their error texts are in ERRO of tarsinel.\"INTERFACE_ORCL\" and in "
      "/opt/velquor/bin/LogQVIntegracao.txt"}},
    {"LostConnectionIsNoCleanPass",
     Lost(Summary(900, 19, 0, 0, false)),
     kOnceCouldNotRun,
     {"The Firebird connection (FIREBIRD=localhost:/srv/velquor.fdb) broke during the pass: 881 of 900 rows were "
      "left pending for the next pass; the log says what failed"}},
};

class OnceOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(OnceOutcomeTest, TellsWhatThePassLeftAndWhy) {
  const OutcomeCase& c = GetParam();
  const OnceOutcome outcome = OnceOutcomeOf(c.summary, kPlaces);
  EXPECT_EQ(outcome.code, c.code);
  EXPECT_EQ(outcome.lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, OnceOutcomeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velquor

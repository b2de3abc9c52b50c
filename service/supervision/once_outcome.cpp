#include "service/supervision/once_outcome.h"

namespace velquor {

OnceOutcome OnceOutcomeOf(const PassSummary& summary, const OncePlaces& places) {
  OnceOutcome outcome;
  if (summary.connection_error) {
    outcome.lines.push_back("Could not connect to " + summary.connection_target + ": " + *summary.connection_error);
    outcome.code = kOnceCouldNotConnect;
    return outcome;
  }
  const std::string of_selected = " of " + std::to_string(summary.selected) + " rows ";
  if (summary.failed > 0) {
    outcome.lines.push_back(std::to_string(summary.failed) + of_selected +
                            "failed and stay pending: their error texts are in " + places.error_column + " of " +
                            places.table + " and in " + places.log_path);
  }
  if (summary.skipped > 0) {
    outcome.lines.push_back(std::to_string(summary.skipped) + of_selected +
                            "were skipped and stay pending: an earlier delivery of theirs is not settled yet, or "
                            "another process marked them; the log says which");
  }
  // A stop that came after the last row leaves the pass's code as it was; one that came before
  // the rows were selected left them all.
  if (summary.stopped && !summary.walked && (summary.NotReached() > 0 || summary.selected == 0)) {
    outcome.lines.push_back(summary.selected > 0 ? "The pass was stopped: " + std::to_string(summary.NotReached()) +
                                                       of_selected + "were left pending for the next pass"
                                                 : "The pass was stopped before it had selected its rows: they "
                                                   "wait for the next pass");
    outcome.code = kOnceStopped;
    return outcome;
  }
  if (summary.firebird_lost) {
    outcome.lines.push_back("The Firebird connection (FIREBIRD=" + places.firebird + ") broke during the pass: " +
                            std::to_string(summary.NotReached()) + of_selected +
                            "were left pending for the next pass; the log says what failed");
    outcome.code = kOnceCouldNotRun;
    return outcome;
  }
  outcome.code = summary.failed > 0 ? kOnceRowsFailed : kOncePassClean;
  return outcome;
}

}  // namespace velquor

#pragma once

#include <string>
#include <vector>

#include "integration/pass/pass_summary.h"

namespace velquor {

// The exit codes of Velquor /ONCE, for scripts and timers.
enum OnceExitCode : int {
  kOncePassClean = 0,        // the pass ran and no row failed
  kOnceCouldNotRun = 1,      // no pass, or one that failed as a whole: the pass lock, the settings, a file
  kOnceCouldNotConnect = 2,  // a database did not open; no row was delivered
  kOnceRowsFailed = 3,       // the pass ran and some rows failed: they stay pending with their error texts
  kOnceStopped = 4,          // a stop gave the pass up before it reached every row: those stay for the next pass
};

// What the lines for standard error name.
struct OncePlaces {
  std::string error_column;  // the source table's error column, as the settings name it
  std::string table;         // the source table
  std::string log_path;      // the activity log
  std::string firebird;      // the FIREBIRD setting
};

// How a pass that ran ended, for a script: its exit code and the lines it leaves on standard
// error, in order.
struct OnceOutcome {
  OnceExitCode code = kOncePassClean;
  std::vector<std::string> lines;
};

OnceOutcome OnceOutcomeOf(const PassSummary& summary, const OncePlaces& places);

}  // namespace velquor

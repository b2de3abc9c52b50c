#pragma once

namespace velquor {

// The exit codes of Velquor /ONCE, for scripts and timers.
enum OnceExitCode : int {
  kOncePassClean = 0,        // the pass ran and no row failed
  kOnceCouldNotRun = 1,      // no pass, or one that failed as a whole: the pass lock, the settings, a file
  kOnceCouldNotConnect = 2,  // a database did not open; no row was delivered
  kOnceRowsFailed = 3,       // the pass ran and some rows failed: they stay pending with their error texts
  kOnceStopped = 4,          // a stop gave the pass up before it reached every row: those stay for the next pass
};

class PassProgress;
class StopGrace;

// One pass in the foreground, as a timer tick runs it: settings read, then the pass, with the
// pass lock held. A stop asked for meanwhile (grace.StopRequested) lets the pass run on while it
// makes progress; one that stalls past the grace gives up its database calls in hand and ends.
// Returns its exit code; every failure leaves a line on standard error that names the file or the
// database and the reason.
// progress is the one the grace reads.
int RunOnce(PassProgress& progress, StopGrace& grace);

}  // namespace velquor

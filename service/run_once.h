#pragma once

namespace velquor {

class StopGrace;

// One pass in the foreground, as a timer tick runs it: settings read, then the pass, with the
// pass lock held. A stop asked for meanwhile (grace.StopRequested) lets the pass run on while it
// makes progress; one that stalls past the grace gives up its Firebird call in hand and ends.
// Returns the exit code: 0 when the pass returned normally; 1, with the message on standard
// error, when an error left it or another process was running a pass.
int RunOnce(StopGrace& grace);

}  // namespace velquor

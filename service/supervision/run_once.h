#pragma once

#include "service/supervision/once_outcome.h"

namespace velquor {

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

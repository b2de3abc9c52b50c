#pragma once

namespace velquor {

// One pass in the foreground, as a timer tick runs it: settings read, then the pass, with the
// pass lock held. Returns the exit code: 0 when the pass returned normally; 1, with the message
// on standard error, when an error left it or another process was running a pass.
int RunOnce();

}  // namespace velquor

#pragma once

namespace velquor {

// One pass in the foreground, as a timer tick runs it: settings read, then the pass. Returns
// the exit code: 0 when the pass returned normally, 1 (message on standard error) otherwise.
int RunOnce();

}  // namespace velquor

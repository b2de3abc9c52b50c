#pragma once

#include <cstddef>

namespace velquor::testing {

// What the Oracle stand-in, as the layer loaded it into this process, tells of itself: nothing
// (0, false) while it is not loaded.

// Handles it holds: 0 once every connection is closed, or the layer forgot to free one.
size_t StandinLiveHandles();
// Calls that went to the server (logons, executes, fetches, commits, rollbacks), begun so far.
size_t StandinRoundTrips();
bool ClientLibraryLoaded();

}  // namespace velquor::testing

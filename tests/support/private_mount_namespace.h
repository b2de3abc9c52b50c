#pragma once

namespace velquor::testing {

// Moves the calling thread into a mount namespace of its own whose mounts propagate nowhere,
// unless it is in one this function made already. A mount made in the shared namespace would be
// copied into other processes' namespaces, and such a copy keeps a FUSE daemon serving after the
// unmount here. What the thread starts from then on (threads, processes) shares its namespace;
// threads started before stay where they were. Needs root; throws std::runtime_error.
void EnterPrivateMountNamespace();

}  // namespace velquor::testing

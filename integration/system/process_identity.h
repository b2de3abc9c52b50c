#pragma once

#include <string>

namespace velquor {

// Who made a database connection, as the connection itself carries it, so that a later process
// can prove a connection its own and abandoned rather than trusting a connection id.

// This host and the program folder: "<machine id>:<16 hex digits of the folder's path>".
std::string InstallationTag(const std::string& folder);

// This process on this host: "<boot id>:<process id>:<start time in clock ticks since boot>".
std::string ProcessTag();

// Whether the process a ProcessTag names (of this host) is no longer running: another boot, no
// such process, or another process under its id now.
bool ProcessTagGone(const std::string& tag);

}  // namespace velquor

#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velquor {

// What systemctl wrote on its standard output, and how it ended.
struct SystemctlAnswer {
  std::string out;
  int exit_code = -1;  // -1 when a signal ended it
};

// Runs systemctl with args and waits for its end; nothing when it could not be run. Its standard
// error goes to ours, or nowhere when its answer alone matters. systemctl starts with no signal
// blocked: the control signals are blocked for this program only.
std::optional<SystemctlAnswer> RunSystemctl(std::vector<std::string> args, bool show_errors);

// Whether systemd is the running init system, the one systemctl can ask.
bool SystemdRuns();

}  // namespace velquor

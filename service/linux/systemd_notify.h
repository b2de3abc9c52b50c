#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "service/framework/service_status.h"

namespace velquor {

// The datagram that tells systemd about a status report: READY=1 once running, STOPPING=1 on
// stop pending, STATUS= with the state's name, EXTEND_TIMEOUT_USEC= from the wait hint while
// a state is pending, and the whole report in X_SERVICE_STATUS= for whoever reads it. A detail
// follows the state's name in STATUS= ("running; last pass ..."), on one line with its control
// characters escaped (EscapeControls), cut to 200 bytes (ending in "…", between two characters,
// never inside an escape) when longer. A stop that still waits
// (stop_wait) has the lines of StopProgressMessage instead of STATUS= and EXTEND_TIMEOUT_USEC=.
std::string NotifyMessage(const ServiceStatus& status);

// The datagram of a stop that waits for the pass: STATUS=stopping; <detail>, and
// EXTEND_TIMEOUT_USEC= the stop time limit, which systemd then grants from now on.
std::string StopProgressMessage(const std::string& detail);

// The datagram that tells systemd's watchdog the service is alive.
inline constexpr const char* kAliveMessage = "WATCHDOG=1\n";

// How often systemd wants that datagram: half the watchdog's time limit that it hands to the
// service in WATCHDOG_USEC (when WATCHDOG_PID, if set, names this process), as systemd advises;
// nothing when the unit has no watchdog.
std::optional<std::chrono::milliseconds> WatchdogInterval();

// Sends message to the datagram socket at socket_path ("@" starts an abstract name).
// Throws SystemError.
void SendNotify(const std::string& socket_path, const std::string& message);

}  // namespace velquor

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service/framework/service_platform.h"

namespace velquor {

// The variables by which the Oracle client and the Firebird client's folder (its configuration,
// the engine it brings) are found, which a unit carries: systemd starts a service with an empty
// environment, where an Instant Client outside the system's library path would not be found, and
// every program of a site should open its databases with the same engine.
inline constexpr const char* kClientVariables[] = {"ORACLE_HOME", "LD_LIBRARY_PATH", "FIREBIRD"};

// "<name>.service".
std::string UnitFileName(const std::string& name);

// The Environment= lines that carry those variables as this process has them (the unset and the
// empty ones left out), in the unit's syntax.
std::vector<std::string> ClientEnvironmentLines();

// The sandbox of the service's unit, one setting a line: no privilege, no device, no kernel
// setting, the system read-only, sockets for the databases only, no core dump. The packaged unit
// carries the same lines.
std::string UnitSandbox();

// The [Unit] lines that limit how often the service is started.
std::string UnitStartLimit();

// The [Service] lines by which systemd restarts a failed service and watches a live one.
std::string UnitSupervision();

// The unit file text: a notify service running the program as root in the sandbox, with its own
// folder as the one writable place, started at boot, restarted after a failure or when its
// watchdog finds it silent, and given all the time it needs to stop. Throws SystemError (EINVAL) when the program's path cannot be written
// in a unit.
std::string UnitText(const ServiceIdentity& identity);

// Throws SystemError unless the caller may write units into folder (root, and a writable folder).
void CheckMayManageUnits(const std::string& folder);
// Writes <name>.service into folder and links it from multi-user.target.wants, as
// "systemctl enable" does; fails with EEXIST when the unit exists, in folder or behind it in
// systemd's search path (the package's unit, which it would hide). Throws SystemError.
void InstallUnit(const std::string& folder, const ServiceIdentity& identity);
// Throws SystemError (EPERM) when a unit of the service called name lies behind folder in
// systemd's search path: the package's unit and its enabling belong to the package.
void CheckNoUnitBehind(const std::string& folder, const std::string& name);
// Removes the link and the unit file; fails with ENOENT when there is no unit. Throws SystemError.
void RemoveUnit(const std::string& folder, const std::string& name);
// The state of the service called name when systemd runs it or is starting or stopping it
// ("active", "activating", "deactivating", ...), as systemctl is-active says; nothing when it is
// inactive, failed or unknown, or when there is no systemctl.
std::optional<std::string> ActiveState(const std::string& name);
// Has systemd read its units again, when systemd is the running init system.
void ReloadSystemd();

}  // namespace velquor

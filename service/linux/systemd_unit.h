#pragma once

#include <string>

#include "service/framework/service_platform.h"

namespace velquor {

// The folder of the service's unit file: /etc/systemd/system, or the folder named by the
// environment variable VELQUOR_SYSTEMD_UNIT_DIR (for tests and staged installs).
std::string UnitFolder();

// The sandbox of the service's unit, one setting a line: no privilege, no device, no kernel
// setting, the system read-only, sockets for the databases only, no core dump. The packaged unit
// carries the same lines.
std::string UnitSandbox();

// The unit file text: a notify service running the program as root in the sandbox, with its own
// folder as the one writable place, started at boot, never restarted automatically, and given all
// the time it needs to stop. Throws SystemError (EINVAL) when the program's path cannot be written
// in a unit.
std::string UnitText(const ServiceIdentity& identity);

// Throws SystemError unless the caller may write units into folder (root, and a writable folder).
void CheckMayManageUnits(const std::string& folder);
// Writes <name>.service into folder and links it from multi-user.target.wants, as
// "systemctl enable" does; fails with EEXIST when the unit exists. Throws SystemError.
void InstallUnit(const std::string& folder, const ServiceIdentity& identity);
// Removes the link and the unit file; fails with ENOENT when there is no unit. Throws SystemError.
void RemoveUnit(const std::string& folder, const std::string& name);
// Has systemd read its units again, when systemd is the running init system.
void ReloadSystemd();

}  // namespace velquor

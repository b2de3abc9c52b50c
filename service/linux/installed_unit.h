#pragma once

#include <map>
#include <optional>
#include <string>

#include "service/linux/unit_files.h"
#include "service/linux/unit_sandbox.h"

namespace velquor {

// A service's unit as systemd starts it.
struct InstalledUnit {
  UnitFiles files;
  std::map<std::string, std::string> environment;  // what its Environment= settings give the service
  bool changed_on_disk = false;                    // systemd has not read the files again since they changed
  ServiceSandbox sandbox;                          // what its service may reach of the file system
};

// The unit called unit_name ("name.service") as systemd starts it: where systemd runs, as
// systemctl show reports what it loaded; otherwise, or when systemctl cannot tell, or when systemd
// found no such unit at its last reload, or when VELQUOR_SYSTEMD_UNIT_DIR names the folders, as
// systemd would read the files. Nothing when no such unit is installed, or it is masked.
std::optional<InstalledUnit> FindInstalledUnit(const std::string& unit_name);

// The unit as the lines of "systemctl show -p LoadState -p FragmentPath -p DropInPaths
// -p Environment -p NeedDaemonReload" and the sandbox's properties (kSandboxProperties)
// describe it; nothing unless it is loaded.
std::optional<InstalledUnit> UnitOfShownProperties(const std::string& shown);

}  // namespace velquor

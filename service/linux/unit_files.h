#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velquor {

// The folder into which /INSTALL writes the service's unit: /etc/systemd/system, or the first
// folder that the environment variable VELQUOR_SYSTEMD_UNIT_DIR names (for tests and staged
// installs).
std::string UnitFolder();

// The folders systemd loads system units from, in its order: systemd's own (those of
// systemd-analyze unit-paths), or those that VELQUOR_SYSTEMD_UNIT_DIR names, separated by ':'.
std::vector<std::string> UnitSearchPath();

// Whether VELQUOR_SYSTEMD_UNIT_DIR names the folders: then they, not what systemd loaded, are the units.
bool UnitFoldersNamed();

// Where a unit is defined.
struct UnitFiles {
  std::string unit;                   // the unit file systemd takes
  std::vector<std::string> drop_ins;  // its drop-ins, in the order systemd applies them
};

// The files of the unit called unit_name ("name.service") as systemd finds them in the folders of
// search_path: the unit file of the first folder that holds one, and the *.conf files of the
// folders <folder>/<unit_name>.d and then <folder>/service.d, in the order of their names, a
// name taken by the first folder that holds it. Nothing when no folder holds the unit or when it
// is masked (empty, or linked to /dev/null); a masked drop-in is left out.
std::optional<UnitFiles> FindUnitFiles(const std::vector<std::string>& search_path, const std::string& unit_name);

// The unit file called unit_name in a folder that comes after folder in search_path (the first
// such), which a unit written into folder would hide; nothing when there is none.
std::optional<std::string> UnitBehind(const std::vector<std::string>& search_path, const std::string& folder,
                                      const std::string& unit_name);

}  // namespace velquor

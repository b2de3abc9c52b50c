#include "service/linux/systemd_unit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "integration/settings/settings.h"
#include "integration/system/file_trust.h"
#include "integration/text_encoding.h"
#include "integration/time_limits.h"
#include "service/framework/system_error.h"
#include "service/linux/systemctl.h"
#include "service/linux/unit_files.h"

namespace velquor {
namespace {

constexpr const char* kWantsFolder = "/multi-user.target.wants";

// A path as one word of ExecStart or ReadWritePaths: systemd expands specifiers there (so '%' is
// doubled) but no variables (so '$' stays as it is), and the whole goes in double quotes when it
// holds a blank. systemd refuses an executable path with a quote, a backslash or a control
// character, and a unit that is not UTF-8: such a path is refused here, before any unit exists.
std::string UnitPath(const std::string& path) {
  const bool inexpressible = !IsValidUtf8(path) || std::any_of(path.begin(), path.end(), [](char c) {
    return c == '\\' || c == '"' || c == '\'' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
  if (inexpressible) {
    throw SystemError(EINVAL, "The path of the program cannot be written in a systemd unit: " + path);
  }
  std::string escaped;
  for (char c : path) escaped += c == '%' ? std::string("%%") : std::string(1, c);
  return path.find(' ') == std::string::npos ? escaped : "\"" + escaped + "\"";
}

// NAME=value as it goes between the double quotes of an Environment= line.
std::string EscapedAssignment(const std::string& name, const std::string& value) {
  std::string assignment;
  for (const char c : name + "=" + value) {
    if (c == '%') assignment += '%';  // a specifier otherwise
    if (c == '"' || c == '\\') assignment += '\\';
    assignment += c;
  }
  return assignment;
}

void WriteNewFile(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw SystemError(errno);
  const ssize_t written = write(fd, text.data(), text.size());
  const int write_error = written < 0 ? errno : (static_cast<size_t>(written) != text.size() ? ENOSPC : 0);
  const int close_error = close(fd) != 0 ? errno : 0;
  if (write_error || close_error) {
    unlink(path.c_str());
    throw SystemError(write_error ? write_error : close_error);
  }
}

// A unit of the service called name that systemd finds behind folder: the package's.
std::optional<std::string> PackagedUnit(const std::string& folder, const std::string& name) {
  return UnitBehind(UnitSearchPath(), folder, name + ".service");
}

}  // namespace

std::string UnitFileName(const std::string& name) { return name + ".service"; }

std::vector<std::string> ClientEnvironmentLines() {
  std::vector<std::string> lines;
  for (const char* name : kClientVariables) {
    const char* value = std::getenv(name);
    if (value && *value) lines.push_back("Environment=\"" + EscapedAssignment(name, value) + "\"");
  }
  return lines;
}

std::string UnitSandbox() {
  return "UMask=0077\n"
         "ProtectSystem=strict\n"
         "PrivateMounts=yes\n"
         "ProtectHome=yes\n"
         // The embedded engine locks the database file itself: its lock folder in /tmp may be private.
         "PrivateTmp=yes\n"
         "PrivateDevices=yes\n"
         "PrivateIPC=yes\n"
         "RemoveIPC=yes\n"
         "KeyringMode=private\n"
         "NoNewPrivileges=yes\n"
         "CapabilityBoundingSet=\n"
         // AF_NETLINK: an Oracle client asks the kernel for the machine's network interfaces.
         "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK\n"
         "SystemCallArchitectures=native\n"
         "SystemCallFilter=@system-service\n"
         "SystemCallFilter=~@privileged @resources\n"
         // No pass makes a link, a hard link or a FIFO: a service taken over lays no such trap
         // for root in the places they share.
         "SystemCallFilter=~link linkat symlink symlinkat mknod mknodat\n"
         // A call outside the filter fails as it would without privileges (the embedded engine's
         // chown of its lock files) rather than killing the pass.
         "SystemCallErrorNumber=EPERM\n"
         "ProtectKernelTunables=yes\n"
         "ProtectKernelModules=yes\n"
         "ProtectKernelLogs=yes\n"
         "ProtectControlGroups=yes\n"
         "ProtectClock=yes\n"
         "ProtectHostname=yes\n"
         "ProtectProc=invisible\n"
         "ProcSubset=pid\n"
         "LockPersonality=yes\n"
         "MemoryDenyWriteExecute=yes\n"
         "RestrictRealtime=yes\n"
         "RestrictNamespaces=yes\n"
         "RestrictSUIDSGID=yes\n"
         // A core dump would hold the passwords.
         "LimitCORE=0\n";
}

std::string UnitStartLimit() {
  // A service that keeps failing (its log unwritable, say) stays down once it has started 5 times
  // in 10 minutes, for the administrator to look at. Only starts after failures count: systemd
  // counts every start, restarts by hand too (and systemd 257 keeps the count across a
  // daemon-reload), so a stop that ends clean clears it (UnitSupervision). A shorter interval would
  // not do: restarts after failures come at least RestartSec apart, those by hand may come faster.
  return "StartLimitIntervalSec=600\n"
         "StartLimitBurst=5\n";
}

std::string UnitSupervision() {
  // Started again after it failed, was killed (the out-of-memory killer) or fell silent; a
  // stop or a clean end is left alone.
  return "Restart=on-failure\n"
         "RestartSec=30\n"
         // The service says it is alive at half the limit while it waits for the next pass and
         // while its pass moves; a stopped process, or a pass that has not moved for
         // kMostTimeWithoutMoving, falls silent and is killed within the limit.
         "WatchdogSec=" + std::to_string(kWatchdogLimit.count()) + "\n"
         "WatchdogSignal=SIGKILL\n"
         // The start count cleared after a stop that ended clean (see UnitStartLimit): as root
         // outside the sandbox; should it fail, the stop's result stands.
         "ExecStopPost=-+/bin/sh -c '[ \"$$SERVICE_RESULT\" != success ] || exec systemctl reset-failed %n'\n";
}

std::string UnitText(const ServiceIdentity& identity) {
  std::string environment;
  for (const std::string& line : ClientEnvironmentLines()) environment += line + "\n";
  // The program's path first: what is refused is named as the program.
  const std::string exec_start = UnitPath(identity.program_path);
  const std::string folder = UnitPath(identity.program_path.substr(0, identity.program_path.rfind('/')));
  return "[Unit]\n"
         "Description=" + identity.display_name + "\n" +
         UnitStartLimit() +
         "\n"
         "[Service]\n"
         "Type=notify\n" +
         environment +
         // A pass runs to its end after a stop while it makes progress: each report of it buys
         // the limit again (EXTEND_TIMEOUT_USEC=); one that makes none for the limit is killed.
         "TimeoutStopSec=" + std::to_string(kStopTimeLimit.count()) + "\n" +
         UnitSupervision() +
         "ExecStart=" + exec_start + "\n"
         // Root, for the program folder holds the settings, the log and the lock and is writable
         // by root alone: no other user can plant a file there that the service would use.
         "User=root\n"
         "ReadWritePaths=" + folder + "\n"
         // The Oracle client's diagnostic files go to its home folder, root's being out of reach.
         "StateDirectory=" + identity.name + "\n"
         "Environment=HOME=%S/" + identity.name + "\n"
         // Nothing written there runs; the program's folder, root's alone, holds the program.
         "NoExecPaths=%S/" + identity.name + "\n" +
         UnitSandbox() +
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

void CheckMayManageUnits(const std::string& folder) {
  if (geteuid() != 0) throw SystemError(EPERM);
  if (access(folder.c_str(), W_OK) != 0) throw SystemError(errno);
}

void InstallUnit(const std::string& folder, const ServiceIdentity& identity) {
  // The package's unit: a unit here would take its place and run the program as root.
  if (const auto packaged = PackagedUnit(folder, identity.name)) {
    throw SystemError(EEXIST, "The unit " + *packaged + " is installed already, which a unit written into " + folder +
                                  " would hide: use that one (systemctl enable --now " + identity.name + ")");
  }
  // The service runs as root with the settings, the log and the lock of the program's folder.
  const std::string program_folder = identity.program_path.substr(0, identity.program_path.rfind('/') + 1);
  for (const std::string& path : {identity.program_path, program_folder, SettingsFilePath(program_folder)}) {
    const std::string writer = OtherWriter(path);
    if (!writer.empty())
      throw SystemError(EPERM, path + " can be written by " + writer +
                                   ", who could plant files the service would use as root: make it writable by root alone");
  }
  const std::string unit = folder + "/" + UnitFileName(identity.name);
  WriteNewFile(unit, UnitText(identity));
  const std::string wants = folder + kWantsFolder;
  const std::string link = wants + "/" + UnitFileName(identity.name);
  if ((mkdir(wants.c_str(), 0755) != 0 && errno != EEXIST) || (unlink(link.c_str()) != 0 && errno != ENOENT) ||
      symlink(unit.c_str(), link.c_str()) != 0) {
    const int err = errno;
    unlink(unit.c_str());
    throw SystemError(err);
  }
}

void CheckNoUnitBehind(const std::string& folder, const std::string& name) {
  if (const auto packaged = PackagedUnit(folder, name)) {
    throw SystemError(EPERM, "The unit " + *packaged +
                                 " is installed, which /UNINSTALL leaves alone: the service goes with its package "
                                 "(apt remove velquor)");
  }
}

void RemoveUnit(const std::string& folder, const std::string& name) {
  const std::string unit = folder + "/" + UnitFileName(name);
  struct stat st {};
  if (lstat(unit.c_str(), &st) != 0) throw SystemError(errno);
  const std::string link = folder + kWantsFolder + "/" + UnitFileName(name);
  if (unlink(link.c_str()) != 0 && errno != ENOENT) throw SystemError(errno);
  if (unlink(unit.c_str()) != 0) throw SystemError(errno);
}

std::optional<std::string> ActiveState(const std::string& name) {
  const std::optional<SystemctlAnswer> said = RunSystemctl({"is-active", UnitFileName(name)}, false);
  const std::string state = said ? said->out.substr(0, said->out.find('\n')) : std::string();
  for (const char* busy : {"active", "reloading", "activating", "deactivating", "refreshing"})
    if (state == busy) return state;
  return std::nullopt;
}

void ReloadSystemd() {
  // A failed reload leaves the unit to the next one; systemctl says itself what went wrong.
  if (SystemdRuns()) RunSystemctl({"daemon-reload"}, true);
}

}  // namespace velquor

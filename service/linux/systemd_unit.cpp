#include "service/linux/systemd_unit.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "integration/settings/settings.h"
#include "integration/system/file_trust.h"
#include "integration/text_encoding.h"
#include "service/framework/system_error.h"
#include "service/linux/stop_time_limit.h"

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

// The assignment of an Environment= line as ClientEnvironmentLines writes it, or of an unquoted one.
std::string UnescapedAssignment(std::string text) {
  const bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
  if (quoted) text = text.substr(1, text.size() - 2);
  std::string assignment;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool escapes = (quoted && text[i] == '\\') || (text[i] == '%' && text.compare(i, 2, "%%") == 0);
    if (escapes && i + 1 < text.size()) ++i;
    assignment += text[i];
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

// Runs systemctl with args and waits for its end; its standard output, or nothing when it did not
// run. Its standard error goes to ours, or nowhere when its answer alone matters. systemctl starts
// with no signal blocked: the control signals are blocked for this program only.
std::optional<std::string> RunSystemctl(std::vector<std::string> args, bool show_errors) {
  args.insert(args.begin(), "systemctl");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (!show_errors) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string said;
  char buffer[256];
  for (ssize_t n; spawned == 0 && ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR));)
    if (n > 0) said.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  if (spawned != 0) return std::nullopt;
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return said;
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

std::map<std::string, std::string> ClientEnvironmentOfUnit(const std::string& unit_text) {
  std::map<std::string, std::string> values;
  std::istringstream lines(unit_text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("Environment=")) continue;
    const std::string assignment = UnescapedAssignment(line.substr(std::string("Environment=").size()));
    const size_t equals = assignment.find('=');
    for (const char* name : kClientVariables) {
      if (assignment.substr(0, equals) != name) continue;
      const std::string value = assignment.substr(equals + 1);
      if (value.empty()) {
        values.erase(name);  // as unset, as for the writer
      } else {
        values[name] = value;
      }
    }
  }
  return values;
}

std::string UnitFolder() {
  const char* folder = std::getenv("VELQUOR_SYSTEMD_UNIT_DIR");
  return folder && *folder ? folder : "/etc/systemd/system";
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
  // in 10 minutes, for the administrator to look at.
  return "StartLimitIntervalSec=600\n"
         "StartLimitBurst=5\n";
}

std::string UnitSupervision() {
  // Started again after it failed, was killed (the out-of-memory killer) or fell silent; a
  // stop or a clean end is left alone.
  return "Restart=on-failure\n"
         "RestartSec=30\n"
         // The service says it is alive every 30 s (half the limit) while it waits for the next
         // pass and while its pass moves; a stopped process, or a pass that has not moved for 5
         // minutes (kMostTimeWithoutMoving), falls silent and is killed within a minute.
         "WatchdogSec=60\n"
         "WatchdogSignal=SIGKILL\n";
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
         "Environment=HOME=%S/" + identity.name + "\n" +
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

void RemoveUnit(const std::string& folder, const std::string& name) {
  const std::string unit = folder + "/" + UnitFileName(name);
  struct stat st {};
  if (lstat(unit.c_str(), &st) != 0) throw SystemError(errno);
  const std::string link = folder + kWantsFolder + "/" + UnitFileName(name);
  if (unlink(link.c_str()) != 0 && errno != ENOENT) throw SystemError(errno);
  if (unlink(unit.c_str()) != 0) throw SystemError(errno);
}

std::optional<std::string> ActiveState(const std::string& name) {
  const std::optional<std::string> said = RunSystemctl({"is-active", UnitFileName(name)}, false);
  const std::string state = said ? said->substr(0, said->find('\n')) : std::string();
  for (const char* busy : {"active", "reloading", "activating", "deactivating", "refreshing"})
    if (state == busy) return state;
  return std::nullopt;
}

void ReloadSystemd() {
  // A failed reload leaves the unit to the next one; systemctl says itself what went wrong.
  if (access("/run/systemd/system", F_OK) == 0) RunSystemctl({"daemon-reload"}, true);
}

}  // namespace velquor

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

#include "integration/text_encoding.h"
#include "service/framework/system_error.h"
#include "service/linux/stop_time_limit.h"

namespace velquor {
namespace {

constexpr const char* kWantsFolder = "/multi-user.target.wants";

std::string UnitFileName(const std::string& name) { return name + ".service"; }

// The program path as the first word of ExecStart: systemd expands specifiers there (so '%' is
// doubled) but no variables (so '$' stays as it is), and the whole goes in double quotes when it
// holds a blank. systemd refuses an executable path with a quote, a backslash or a control
// character, and a unit that is not UTF-8: such a path is refused here, before any unit exists.
std::string ExecStartPath(const std::string& path) {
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

// Environment= lines for the Oracle client's folder as the installing process names it:
// systemd starts a service with an empty environment, where an Instant Client outside the
// system's library path would not be found.
std::string ClientEnvironment() {
  std::string lines;
  for (const char* name : {"ORACLE_HOME", "LD_LIBRARY_PATH"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string assignment;
    for (const char c : std::string(name) + "=" + value) {
      if (c == '%') assignment += '%';  // a specifier otherwise
      if (c == '"' || c == '\\') assignment += '\\';
      assignment += c;
    }
    lines += "Environment=\"" + assignment + "\"\n";
  }
  return lines;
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

}  // namespace

std::string UnitFolder() {
  const char* folder = std::getenv("VELQUOR_SYSTEMD_UNIT_DIR");
  return folder && *folder ? folder : "/etc/systemd/system";
}

std::string UnitText(const ServiceIdentity& identity) {
  return "[Unit]\n"
         "Description=" + identity.display_name + "\n"
         "\n"
         "[Service]\n"
         "Type=notify\n" +
         ClientEnvironment() +
         // A pass runs to its end after a stop while it makes progress: each report of it buys
         // the limit again (EXTEND_TIMEOUT_USEC=); one that makes none for the limit is killed.
         "TimeoutStopSec=" + std::to_string(kStopTimeLimit.count()) + "\n"
         "ExecStart=" + ExecStartPath(identity.program_path) + "\n"
         "User=root\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

void CheckMayManageUnits(const std::string& folder) {
  if (geteuid() != 0) throw SystemError(EPERM);
  if (access(folder.c_str(), W_OK) != 0) throw SystemError(errno);
}

void InstallUnit(const std::string& folder, const ServiceIdentity& identity) {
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

void ReloadSystemd() {
  if (access("/run/systemd/system", F_OK) != 0) return;
  char systemctl[] = "systemctl";
  char daemon_reload[] = "daemon-reload";
  char* argv[] = {systemctl, daemon_reload, nullptr};
  // A failed reload leaves the unit to the next one; systemctl says itself what went wrong.
  // systemctl starts with no signal blocked: the control signals are blocked for this program only.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, systemctl, nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return;
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace velquor

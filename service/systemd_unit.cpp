/*
 * Writes, enables and removes a systemd unit through the file system. Installing creates the unit
 * file and then the link in the wants folder that has multi-user.target start it at boot; removing
 * takes them away in the reverse order. Failures in these steps are thrown as SystemError with the
 * errno of the call that failed, whereas ReloadSystemd returns quietly whatever happens.
 */
#include "service/systemd_unit.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "service/system_error.h"

namespace velquor {
namespace {

constexpr const char* kWantsFolder = "/multi-user.target.wants";

std::string UnitFileName(const std::string& name) { return name + ".service"; }

// The program path as ExecStart reads it: specifiers and variables escaped, and the whole in
// double quotes when it holds a blank.
std::string ExecStartPath(const std::string& path) {
  std::string escaped;
  // For example, /opt/my app/50% becomes "/opt/my app/50%%", with the quotes as part of the result
  // because of the blank.
  for (char c : path) {
    switch (c) {
      case '%': escaped += "%%"; break;
      case '$': escaped += "$$"; break;
      case '\\': escaped += "\\\\"; break;
      case '"': escaped += "\\\""; break;
      default: escaped += c;
    }
  }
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
    // Unlike in ExecStart, a '$' stays single here, since systemd expands no variables in
    // Environment= lines.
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
  // O_EXCL makes an existing unit fail with EEXIST instead of being overwritten. It also means
  // that the unlink on failure removes a file this call created.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw SystemError(errno);
  const ssize_t written = write(fd, text.data(), text.size());
  // A short write sets no errno, so it is reported as ENOSPC. The error is saved before close and
  // unlink, which may change errno; a write error takes precedence over a close error.
  const int write_error = written < 0 ? errno : (static_cast<size_t>(written) != text.size() ? ENOSPC : 0);
  const int close_error = close(fd) != 0 ? errno : 0;
  if (write_error || close_error) {
    unlink(path.c_str());
    throw SystemError(write_error ? write_error : close_error);
  }
}

}  // namespace

std::string UnitFolder() {
  // An empty variable counts as unset and gives the system's own unit folder.
  const char* folder = std::getenv("VELQUOR_SYSTEMD_UNIT_DIR");
  return folder && *folder ? folder : "/etc/systemd/system";
}

// With Type=notify, systemd counts the service as started once the process reports itself ready,
// not when it is launched.
std::string UnitText(const ServiceIdentity& identity) {
  return "[Unit]\n"
         "Description=" + identity.display_name + "\n"
         "\n"
         "[Service]\n"
         "Type=notify\n" +
         ClientEnvironment() +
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
  // The steps run in order and stop at the first failure. An existing wants folder is accepted,
  // and an old link is removed first because symlink fails on an existing name.
  if ((mkdir(wants.c_str(), 0755) != 0 && errno != EEXIST) || (unlink(link.c_str()) != 0 && errno != ENOENT) ||
      symlink(unit.c_str(), link.c_str()) != 0) {
    // Saved before unlink can change it. The new unit is removed because WriteNewFile would
    // otherwise refuse the next attempt with EEXIST.
    const int err = errno;
    unlink(unit.c_str());
    throw SystemError(err);
  }
}

void RemoveUnit(const std::string& folder, const std::string& name) {
  const std::string unit = folder + "/" + UnitFileName(name);
  struct stat st {};
  // Checked before anything is removed, so an unknown name fails with ENOENT and leaves the link
  // alone. lstat looks at the entry itself, so a unit that is a dangling link is found too.
  if (lstat(unit.c_str(), &st) != 0) throw SystemError(errno);
  const std::string link = folder + kWantsFolder + "/" + UnitFileName(name);
  // The link goes before the unit: if its removal fails, the unit is still there and the call can
  // be repeated. A link already gone is no error.
  if (unlink(link.c_str()) != 0 && errno != ENOENT) throw SystemError(errno);
  if (unlink(unit.c_str()) != 0) throw SystemError(errno);
}

void ReloadSystemd() {
  // This folder exists when systemd is the running init; elsewhere, as in many containers, there
  // is no manager to reload.
  if (access("/run/systemd/system", F_OK) != 0) return;
  char systemctl[] = "systemctl";
  char daemon_reload[] = "daemon-reload";
  char* argv[] = {systemctl, daemon_reload, nullptr};
  // A failed reload leaves the unit to the next one; systemctl says itself what went wrong.
  pid_t pid;
  if (posix_spawnp(&pid, systemctl, nullptr, nullptr, argv, environ) != 0) return;
  int status;
  // A signal can interrupt the wait, which is then resumed so that the child is reaped; its exit
  // status is not examined.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace velquor

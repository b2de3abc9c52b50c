#include "integration/system/process_identity.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

namespace velquor {
namespace {

std::string FirstLine(const char* path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

std::string MachineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    if (std::string id = FirstLine(path); !id.empty()) return id;
  }
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return host;
}

std::string BootId() { return FirstLine("/proc/sys/kernel/random/boot_id"); }

// Field 22 of /proc/<pid>/stat, after the command's closing parenthesis; empty when there is no
// such process.
std::string StartTime(const std::string& pid) {
  const std::string stat = FirstLine(("/proc/" + pid + "/stat").c_str());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return "";
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  return field;
}

// The folder's path as 16 hex digits, short enough for a context variable whatever the path.
std::string FolderDigits(const std::string& folder) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(std::hash<std::string>{}(folder)));
  return text;
}

}  // namespace

std::string InstallationTag(const std::string& folder) { return MachineId() + ":" + FolderDigits(folder); }

std::string ProcessTag() {
  const std::string pid = std::to_string(getpid());
  return BootId() + ":" + pid + ":" + StartTime(pid);
}

bool ProcessTagGone(const std::string& tag) {
  const size_t first = tag.find(':');
  const size_t second = tag.find(':', first + 1);
  if (first == std::string::npos || second == std::string::npos) return false;  // not ours to judge
  if (tag.substr(0, first) != BootId()) return true;
  const std::string pid = tag.substr(first + 1, second - first - 1);
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return false;
  return StartTime(pid) != tag.substr(second + 1);
}

}  // namespace velquor

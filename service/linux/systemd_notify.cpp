#include "service/linux/systemd_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "integration/time_limits.h"
#include "integration/control_escapes.h"
#include "service/framework/system_error.h"

namespace velquor {

namespace {

// Past this, a detail is cut: systemd ignores a whole notification of 4 KiB or more, and a
// database's message can be longer than that. The full text is in the log and the system log.
constexpr size_t kMostDetailBytes = 200;
constexpr std::string_view kCutMark = "…";
constexpr size_t kLongestEscape = 4;  // \xNN

// A datagram's variable ends at its line break, so a detail must fit on one line, and what a
// database said in it must not act on the terminal of whoever reads systemctl status: its control
// characters show escaped. A long one is cut between two UTF-8 characters, before an escape that
// would not fit whole.
std::string ShortLine(const std::string& detail) {
  std::string text = EscapeControls(detail);
  if (text.size() <= kMostDetailBytes) return text;
  size_t end = kMostDetailBytes - kCutMark.size();
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // inside a character
  for (size_t at = end; at-- > 0 && end - at < kLongestEscape;) {  // a backslash that may begin an escape
    if (text[at] == '\\') {
      if (at + (text[at + 1] == 'x' ? kLongestEscape : 2) > end) end = at;
      break;
    }
  }
  text.resize(end);
  return text.append(kCutMark);
}

}  // namespace

std::string StopProgressMessage(const std::string& detail) {
  return "STATUS=stopping; " + ShortLine(detail) + "\nEXTEND_TIMEOUT_USEC=" +
         std::to_string(std::chrono::microseconds(kStopTimeLimit).count()) + "\n";
}

std::string NotifyMessage(const ServiceStatus& status) {
  std::string message;
  if (status.current_state == ServiceState::kRunning) message += "READY=1\n";
  if (status.current_state == ServiceState::kStopPending) message += "STOPPING=1\n";
  if (status.stop_wait) {
    message += StopProgressMessage(*status.stop_wait);
  } else {
    message += "STATUS=" + StateName(status.current_state);
    if (!status.detail.empty()) message += "; " + ShortLine(status.detail);
    message += "\n";
    if (IsPending(status.current_state)) {
      message += "EXTEND_TIMEOUT_USEC=" + std::to_string(uint64_t{status.wait_hint} * 1000) + "\n";
    }
  }
  char report[160];
  std::snprintf(report, sizeof report,
                "X_SERVICE_STATUS=type=0x%x state=%u controls=%u exit=%u specific=%u checkpoint=%u wait_hint=%u\n",
                status.service_type, static_cast<unsigned>(status.current_state), status.controls_accepted,
                status.exit_code, status.service_specific_exit_code, status.checkpoint, status.wait_hint);
  return message + report;
}

std::optional<std::chrono::milliseconds> WatchdogInterval() {
  const char* pid = std::getenv("WATCHDOG_PID");
  if (pid && *pid && std::strtoll(pid, nullptr, 10) != getpid()) return std::nullopt;  // another process's
  const char* usec = std::getenv("WATCHDOG_USEC");
  const unsigned long long limit = usec ? std::strtoull(usec, nullptr, 10) : 0;
  if (limit == 0) return std::nullopt;
  return std::max(std::chrono::milliseconds(1),
                  std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(limit / 2)));
}

void SendNotify(const std::string& socket_path, const std::string& message) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path.size() >= sizeof address.sun_path) throw SystemError(ENAMETOOLONG);
  std::memcpy(address.sun_path, socket_path.data(), socket_path.size());
  if (address.sun_path[0] == '@') address.sun_path[0] = '\0';
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket_path.size());

  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw SystemError(errno);
  const ssize_t sent = sendto(fd, message.data(), message.size(), MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&address), length);
  const int err = errno;
  close(fd);
  if (sent < 0) throw SystemError(err);
}

}  // namespace velquor

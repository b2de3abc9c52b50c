#include "service/linux/linux_service_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "service/framework/system_error.h"
#include "service/linux/system_log.h"
#include "service/linux/systemd_notify.h"
#include "service/linux/systemd_unit.h"
#include "service/linux/unit_files.h"

namespace velquor {
namespace {

// What systemd's side of the dispatcher call fails with when nobody started us as a service.
const char* const kNotStartedBySystemd =
    "The service process could not connect to the service manager: NOTIFY_SOCKET is not set, so the "
    "program was not started by systemd";

// A pipe through which the service-main thread says that it has returned.
class DonePipe {
 public:
  DonePipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0) throw SystemError(errno);
  }
  ~DonePipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  DonePipe(const DonePipe&) = delete;
  DonePipe& operator=(const DonePipe&) = delete;
  int ReadFd() const { return fds_[0]; }
  void Signal() {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(fds_[1], &byte, 1);
  }

 private:
  int fds_[2];
};

}  // namespace

LinuxServicePlatform::LinuxServicePlatform() : unit_folder_(UnitFolder()) {}

void LinuxServicePlatform::OpenServiceManager() { CheckMayManageUnits(unit_folder_); }

void LinuxServicePlatform::RegisterService(const ServiceIdentity& identity) {
  InstallUnit(unit_folder_, identity);
  // Taken from the installing shell without asking: the administrator sees what the service gets.
  for (const std::string& line : ClientEnvironmentLines()) {
    ShowMessage(MessageKind::kInformation, "Written into the unit from this shell's environment: " + line);
  }
  ReloadSystemd();
}

void LinuxServicePlatform::DeleteService(const std::string& name) {
  CheckNoUnitBehind(unit_folder_, name);
  // Without its unit, systemd would drop a running service's reports and stop it with its default
  // timeout, cutting a pass short.
  if (const auto state = ActiveState(name)) {
    throw SystemError(EBUSY, "The service is " + *state + ": stop it first (systemctl stop " + name + ")");
  }
  RemoveUnit(unit_folder_, name);
  ReloadSystemd();
}

void LinuxServicePlatform::ShowMessage(MessageKind kind, const std::string& text) {
  if (kind == MessageKind::kInformation) {
    std::fprintf(stdout, "Information: %s\n", text.c_str());
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "Error: %s\n", text.c_str());
  }
}

void LinuxServicePlatform::RunDispatcher(const std::string&, const std::function<void()>& service_main) {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  if (!socket || !*socket) {
    std::fprintf(stderr, "%s\n", kNotStartedBySystemd);
    throw SystemError(ENOTCONN, kNotStartedBySystemd);
  }
  notify_socket_ = socket;
  DonePipe done;
  std::thread service_main_thread([&] {
    service_main();
    done.Signal();
  });
  DispatchSignals(done.ReadFd());
  service_main_thread.join();
}

void LinuxServicePlatform::DispatchSignals(int done_fd) {
  pollfd fds[] = {{signals_.ReadFd(), POLLIN, 0}, {done_fd, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;  // nothing left to wait with; the caller still waits for the service to end
    }
    while (const auto control = signals_.Next()) {
      std::lock_guard lock(handler_mutex_);
      if (handler_) {
        handler_(*control);
      } else {
        early_controls_.push_back(*control);  // came before the service could take it
      }
    }
    if (fds[1].revents) return;
  }
}

void LinuxServicePlatform::RegisterControlHandler(const std::string&, ControlHandler handler) {
  std::lock_guard lock(handler_mutex_);
  handler_ = std::move(handler);
  for (uint32_t control : early_controls_) handler_(control);
  early_controls_.clear();
}

void LinuxServicePlatform::ReportStatus(const ServiceStatus& status) {
  SendNotify(notify_socket_, NotifyMessage(status));
}

void LinuxServicePlatform::ReportStopProgress(const std::string& detail) {
  SendNotify(notify_socket_, StopProgressMessage(detail));
}

void LinuxServicePlatform::LogEvent(const std::string& source, const std::string& text) {
  WriteSystemLog(source, text);
}

}  // namespace velquor

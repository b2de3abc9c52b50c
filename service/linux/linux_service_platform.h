#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "service/linux/control_signals.h"
#include "service/framework/service_platform.h"

namespace velquor {

// The service manager of a Linux system under systemd: units in the unit folder, status
// reports through the notify socket, control codes as signals, the event log as syslog, and
// messages on standard output and standard error. The control signals must be blocked
// (BlockControlSignals) before the platform is made.
class LinuxServicePlatform : public ServicePlatform {
 public:
  LinuxServicePlatform();

  void OpenServiceManager() override;
  void RegisterService(const ServiceIdentity& identity) override;
  void DeleteService(const std::string& name) override;
  void ShowMessage(MessageKind kind, const std::string& text) override;
  void RunDispatcher(const std::string& name, const std::function<void()>& service_main) override;
  void RegisterControlHandler(const std::string& name, ControlHandler handler) override;
  void ReportStatus(const ServiceStatus& status) override;
  void ReportStopProgress(const std::string& detail) override;
  std::optional<std::chrono::milliseconds> AliveReportInterval() const override;
  void ReportAlive() override;
  void LogEvent(const std::string& source, const std::string& text) override;

 private:
  void DispatchSignals(int done_fd);

  const std::string unit_folder_;
  ControlSignals signals_;
  const std::string notify_socket_;  // empty when systemd did not start the program
  std::mutex handler_mutex_;
  ControlHandler handler_;
  std::vector<uint32_t> early_controls_;
};

}  // namespace velquor

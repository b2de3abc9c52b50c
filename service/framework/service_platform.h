#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "service/framework/service_status.h"

namespace velquor {

// What a service registration holds.
struct ServiceIdentity {
  std::string name;          // the name the service manager knows the service by
  std::string display_name;  // the name shown to people
  std::string program_path;  // full path of the executable
};

enum class MessageKind { kInformation, kError };

// The operations that the service framework needs of the operating system's service manager.
// Every failure of the system is thrown as SystemError.
class ServicePlatform {
 public:
  using ControlHandler = std::function<void(uint32_t control)>;

  virtual ~ServicePlatform() = default;

  // Registration. Opening the manager fails when the caller may not manage services.
  virtual void OpenServiceManager() = 0;
  virtual void RegisterService(const ServiceIdentity& identity) = 0;  // fails when it exists
  virtual void DeleteService(const std::string& name) = 0;
  // A message to the person at the console, titled "Information" or "Error".
  virtual void ShowMessage(MessageKind kind, const std::string& text) = 0;

  // Hands the service to the manager, which runs service_main on a thread of its own; returns
  // once service_main has returned. Fails at once when the manager did not start the program.
  virtual void RunDispatcher(const std::string& name, const std::function<void()>& service_main) = 0;
  // From now on handler is called, on the dispatcher's thread, with each control code.
  virtual void RegisterControlHandler(const std::string& name, ControlHandler handler) = 0;
  virtual void ReportStatus(const ServiceStatus& status) = 0;
  // After the stopped state was reported, while the process still ends its work: what it waits
  // for, and that the work is moving, which buys it the stop limit's time again.
  virtual void ReportStopProgress(const std::string& detail) = 0;
  // How often the manager wants to hear that the service is alive (its watchdog ends a service
  // that falls silent), or nothing when it watches none.
  virtual std::optional<std::chrono::milliseconds> AliveReportInterval() const = 0;
  // Tells the manager that the service is alive.
  virtual void ReportAlive() = 0;
  // One error entry in the system's event log.
  virtual void LogEvent(const std::string& source, const std::string& text) = 0;
};

}  // namespace velquor

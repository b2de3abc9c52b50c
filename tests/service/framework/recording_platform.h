#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "service/framework/service_platform.h"

namespace velquor::testing {

// A service manager that keeps everything the framework tells it, plays the dispatcher's part
// on the test's request, and can be told to fail any of its operations with an error number.
class RecordingPlatform : public ServicePlatform {
 public:
  struct Event {
    std::string source;
    std::string text;
    bool operator==(const Event&) const = default;
  };
  struct Message {
    MessageKind kind;
    std::string text;
    bool operator==(const Message&) const = default;
  };

  void OpenServiceManager() override;
  void RegisterService(const ServiceIdentity& identity) override;
  void DeleteService(const std::string& name) override;
  void ShowMessage(MessageKind kind, const std::string& text) override;
  void RunDispatcher(const std::string& name, const std::function<void()>& service_main) override;
  void RegisterControlHandler(const std::string& name, ControlHandler handler) override;
  void ReportStatus(const ServiceStatus& status) override;
  void ReportStopProgress(const std::string& detail) override;
  std::optional<std::chrono::milliseconds> AliveReportInterval() const override { return alive_interval; }
  void ReportAlive() override;
  void LogEvent(const std::string& source, const std::string& text) override;

  // Sends a control code as the dispatcher would; waits until the handler is registered.
  void Control(uint32_t control);
  // Waits until state has been reported the given number of times; false on timeout.
  bool WaitForState(ServiceState state, size_t times = 1,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool WaitForEvents(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Waits until count alive reports have come in all; false on timeout.
  bool WaitForAliveReports(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20));

  std::vector<ServiceStatus> reports() const;
  std::vector<Event> events() const;
  std::vector<std::string> stop_progress() const;
  std::vector<Message> messages() const;
  std::set<std::string> registered() const;
  size_t alive_reports() const;

  // The manager's watchdog: how often it wants an alive report; none by default.
  std::optional<std::chrono::milliseconds> alive_interval;

  // Error numbers to fail with; 0 lets the operation succeed.
  int fail_open = 0;
  int fail_dispatcher = 0;
  int fail_register_handler = 0;
  int fail_report = 0;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  ControlHandler handler_;
  std::vector<ServiceStatus> reports_;
  std::vector<std::string> stop_progress_;
  size_t alive_reports_ = 0;
  std::vector<Event> events_;
  std::vector<Message> messages_;
  std::set<std::string> registered_;
};

}  // namespace velquor::testing

#include "tests/service/framework/recording_platform.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include "service/framework/system_error.h"

namespace velquor::testing {

void RecordingPlatform::OpenServiceManager() {
  if (fail_open) throw SystemError(fail_open);
}

void RecordingPlatform::RegisterService(const ServiceIdentity& identity) {
  std::lock_guard lock(mutex_);
  if (!registered_.insert(identity.name + " | " + identity.display_name + " | " + identity.program_path).second) {
    throw SystemError(EEXIST);
  }
}

void RecordingPlatform::DeleteService(const std::string& name) {
  std::lock_guard lock(mutex_);
  for (auto it = registered_.begin(); it != registered_.end(); ++it) {
    if (it->starts_with(name + " | ")) {
      registered_.erase(it);
      return;
    }
  }
  throw SystemError(ENOENT);
}

void RecordingPlatform::ShowMessage(MessageKind kind, const std::string& text) {
  std::lock_guard lock(mutex_);
  messages_.push_back({kind, text});
}

void RecordingPlatform::RunDispatcher(const std::string&, const std::function<void()>& service_main) {
  if (fail_dispatcher) throw SystemError(fail_dispatcher, "not started by the service manager");
  std::thread service_main_thread(service_main);
  service_main_thread.join();
}

void RecordingPlatform::RegisterControlHandler(const std::string&, ControlHandler handler) {
  if (fail_register_handler) throw SystemError(fail_register_handler);
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
  changed_.notify_all();
}

void RecordingPlatform::ReportStopProgress(const std::string& detail) {
  std::lock_guard lock(mutex_);
  stop_progress_.push_back(detail);
  if (fail_report) throw SystemError(fail_report);
}

std::vector<std::string> RecordingPlatform::stop_progress() const {
  std::lock_guard lock(mutex_);
  return stop_progress_;
}

void RecordingPlatform::ReportStatus(const ServiceStatus& status) {
  std::lock_guard lock(mutex_);
  reports_.push_back(status);
  changed_.notify_all();
  if (fail_report) throw SystemError(fail_report);
}

void RecordingPlatform::ReportAlive() {
  std::lock_guard lock(mutex_);
  ++alive_reports_;
  changed_.notify_all();
  if (fail_report) throw SystemError(fail_report);
}

size_t RecordingPlatform::alive_reports() const {
  std::lock_guard lock(mutex_);
  return alive_reports_;
}

bool RecordingPlatform::WaitForAliveReports(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return alive_reports_ >= count; });
}

void RecordingPlatform::LogEvent(const std::string& source, const std::string& text) {
  std::lock_guard lock(mutex_);
  events_.push_back({source, text});
  changed_.notify_all();
}

void RecordingPlatform::Control(uint32_t control) {
  ControlHandler handler;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return static_cast<bool>(handler_); });
    handler = handler_;
  }
  handler(control);
}

bool RecordingPlatform::WaitForState(ServiceState state, size_t times, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    return static_cast<size_t>(std::count_if(reports_.begin(), reports_.end(), [&](const ServiceStatus& s) {
             return s.current_state == state;
           })) >= times;
  });
}

bool RecordingPlatform::WaitForEvents(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
}

std::vector<ServiceStatus> RecordingPlatform::reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

std::vector<RecordingPlatform::Event> RecordingPlatform::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<RecordingPlatform::Message> RecordingPlatform::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::set<std::string> RecordingPlatform::registered() const {
  std::lock_guard lock(mutex_);
  return registered_;
}

}  // namespace velquor::testing

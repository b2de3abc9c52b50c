#include "service/framework/service.h"

#include <exception>
#include <thread>

#include "service/framework/system_error.h"

namespace velquor {
namespace {

std::string ActionName(uint32_t control) {
  switch (control) {
    case kControlStop: return "stop";
    case kControlPause: return "pause";
    case kControlContinue: return "continue";
    case kControlInterrogate: return "interrogate";
    case kControlShutdown: return "shutdown";
  }
  return {};
}

std::string FailureText(const std::string& action, const std::exception& e) {
  return "Service failed on " + action + ": " + SystemLogText(e);
}

}  // namespace

Service::Service(ServicePlatform& platform, std::string name, std::string display_name)
    : platform_(platform), name_(std::move(name)), display_name_(std::move(display_name)) {}

ServiceState Service::Status() const {
  std::lock_guard lock(status_mutex_);
  return state_;
}

void Service::ServiceMain() {
  try {
    platform_.RegisterControlHandler(name_, [this](uint32_t control) { Controller(control); });
  } catch (const SystemError& e) {
    failed_ = true;
    LogMessage(e.text());
    return;
  }
  try {
    ReportStatus(ServiceState::kStartPending);
    std::thread service_thread([this] { RunServiceThread(); });
    service_thread.join();
  } catch (const std::exception& e) {
    failed_ = true;
    LogMessage(FailureText("execute", e));
  }
  ReportStatus(ServiceState::kStopped);
}

void Service::Controller(uint32_t control) { requests_.Post(control); }

void Service::ReportStatusDetail(std::string detail) {
  std::lock_guard report_lock(report_mutex_);
  const std::optional<std::string> stop_wait = StopWaitsFor();
  ServiceStatus status;
  {
    std::lock_guard lock(status_mutex_);
    detail_ = std::move(detail);
    status = NextStatusLocked(state_, stop_wait);
  }
  SendStatus(status);
}

void Service::ReportStopProgress(const std::string& detail) {
  std::lock_guard report_lock(report_mutex_);
  try {
    platform_.ReportStopProgress(detail);
  } catch (const SystemError& e) {
    LogMessage(e.text());
  }
}

void Service::LogMessage(const std::string& text) { platform_.LogEvent(name_, text); }

void Service::ServiceStart(bool&) {}

void Service::ServiceExecute() {
  while (!Terminated()) ProcessRequests(true);
}

void Service::ServiceStop(bool&) {}

void Service::ServiceCustomControl(uint32_t) {}

bool Service::Alive() const { return true; }

std::optional<std::string> Service::StopWaitsFor() const { return std::nullopt; }

void Service::ProcessRequests(bool wait) {
  for (auto control = requests_.Take(wait); control; control = requests_.Take(false)) {
    HandleRequest(*control);
  }
}

void Service::RunServiceThread() {
  try {
    ReportStatus(ServiceState::kStartPending);
    bool started = true;
    ServiceStart(started);
    if (!started) return;
  } catch (const std::exception& e) {
    failed_ = true;
    LogMessage(FailureText("start", e));
    return;
  }
  try {
    ReportStatus(ServiceState::kRunning);
    ServiceExecute();
    ProcessRequests(false);
  } catch (const std::exception& e) {
    failed_ = true;
    LogMessage(FailureText("execute", e));
  }
}

void Service::HandleRequest(uint32_t control) {
  const ServiceState remembered = Status();
  try {
    switch (control) {
      case kControlStop: {
        ReportStatus(ServiceState::kStopPending);
        bool stopped = true;
        ServiceStop(stopped);
        if (stopped) {
          terminated_ = true;
        } else {
          ReportStatus(remembered);
        }
        break;
      }
      case kControlPause:
        ReportStatus(ServiceState::kPausePending);
        ReportStatus(ServiceState::kPaused);
        // A pause that comes after a stop must not hold the stop up.
        if (!terminated_) requests_.Suspend();
        break;
      case kControlContinue:
        ReportStatus(ServiceState::kContinuePending);
        ReportStatus(ServiceState::kRunning);
        break;
      case kControlInterrogate:
        ReportStatus(remembered);
        break;
      case kControlShutdown:
        ReportStatus(ServiceState::kStopPending);
        terminated_ = true;
        break;
      default:
        ServiceCustomControl(control);
    }
  } catch (const std::exception& e) {
    if (control != kControlShutdown) ReportStatus(remembered);
    const std::string action = ActionName(control);
    LogMessage(action.empty()
                   ? "Service failed in custom message(" + std::to_string(control) + "): " + e.what()
                   : FailureText(action, e));
  }
}

void Service::ReportStatus(ServiceState state) {
  std::lock_guard report_lock(report_mutex_);
  const std::optional<std::string> stop_wait = StopWaitsFor();
  ServiceStatus status;
  {
    std::lock_guard lock(status_mutex_);
    status = NextStatusLocked(state, stop_wait);
  }
  SendStatus(status);
}

ServiceStatus Service::NextStatusLocked(ServiceState state, const std::optional<std::string>& stop_wait) {
  checkpoint_ = IsPending(state) && last_reported_ == state ? checkpoint_ + 1 : 0;
  last_reported_ = state;
  state_ = state;
  ServiceStatus status;
  status.current_state = state;
  status.controls_accepted = state == ServiceState::kStartPending ? 0 : kControlsAccepted;
  status.checkpoint = checkpoint_;
  status.detail = detail_;
  if (state == ServiceState::kStopPending || state == ServiceState::kStopped) status.stop_wait = stop_wait;
  return status;
}

void Service::SendStatus(const ServiceStatus& status) {
  try {
    platform_.ReportStatus(status);
  } catch (const SystemError& e) {
    LogMessage(e.text());
  }
}

}  // namespace velquor

#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "service/framework/control_queue.h"
#include "service/framework/service_platform.h"
#include "service/framework/service_status.h"

namespace velquor {

// A service hosted by the operating system's service manager. The manager's thread calls
// ServiceMain, which runs the service thread: ServiceStart, then ServiceExecute, which handles
// the control requests that the control handler posts, ServiceStop among them.
class Service {
 public:
  Service(ServicePlatform& platform, std::string name, std::string display_name);
  virtual ~Service() = default;
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& DisplayName() const { return display_name_; }
  ServiceState Status() const;
  // True once the start or the execution has failed (the event log holds why).
  bool Failed() const { return failed_; }
  // Whether the service is alive, for the manager's watchdog: its work moving or waiting for
  // more. Asked from another thread, so it reads only what is safe to share.
  virtual bool Alive() const;

  // Runs on the thread the manager starts for the service; returns once it has stopped.
  void ServiceMain();
  // The control handler: only hands the code on to the service thread.
  void Controller(uint32_t control);

  // Reports the current state again with detail, which every later report carries too.
  void ReportStatusDetail(std::string detail);
  // Once a stop has been taken but the process's work goes on: what it waits for and that the
  // work is moving (see ServicePlatform::ReportStopProgress).
  void ReportStopProgress(const std::string& detail);

  // Writes one error entry to the event log under the service's name.
  void LogMessage(const std::string& text);

 protected:
  // The handlers, all called on the service thread. Started and stopped come in true.
  virtual void ServiceStart(bool& started);
  // By default handles control requests until a stop or a shutdown.
  virtual void ServiceExecute();
  virtual void ServiceStop(bool& stopped);
  // A control code that the service manager does not define.
  virtual void ServiceCustomControl(uint32_t control);
  // What a stop would still wait for now (work on another thread that a stop lets end), or
  // nothing. Asked from any thread at each report, so it reads only what is safe to share.
  virtual std::optional<std::string> StopWaitsFor() const;

  bool Terminated() const { return terminated_; }
  // Handles the queued control requests, waiting for the first one when wait is true.
  void ProcessRequests(bool wait);

 private:
  void RunServiceThread();
  void HandleRequest(uint32_t control);
  void ReportStatus(ServiceState state);
  // The report of state with the detail, counting its checkpoint, and stop_wait for a stop
  // state; status_mutex_ held.
  ServiceStatus NextStatusLocked(ServiceState state, const std::optional<std::string>& stop_wait);
  void SendStatus(const ServiceStatus& status);

  ServicePlatform& platform_;
  const std::string name_;
  const std::string display_name_;
  ControlQueue requests_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> failed_{false};

  // One report at a time, so that reports leave in the order their states were set (the ticks
  // report a pass's detail from the main thread).
  std::mutex report_mutex_;
  mutable std::mutex status_mutex_;
  ServiceState state_ = ServiceState::kStopped;
  std::optional<ServiceState> last_reported_;
  uint32_t checkpoint_ = 0;
  std::string detail_;
};

}  // namespace velquor

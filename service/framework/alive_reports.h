#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "service/framework/service.h"
#include "service/framework/service_platform.h"

namespace velquor {

// While it exists, a thread of its own tells the service manager at the manager's interval that
// the service is alive, each time the service says it is (Service::Alive). A service whose work
// is stuck, or a process that is stopped, falls silent, and the manager's watchdog ends it. Does
// nothing when the manager watches no service.
class AliveReports {
 public:
  AliveReports(ServicePlatform& platform, Service& service);
  ~AliveReports();
  AliveReports(const AliveReports&) = delete;
  AliveReports& operator=(const AliveReports&) = delete;

 private:
  void Run(std::chrono::milliseconds interval);

  ServicePlatform& platform_;
  Service& service_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool end_ = false;
  std::thread thread_;
};

}  // namespace velquor

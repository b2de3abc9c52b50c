#include "service/framework/alive_reports.h"

#include "service/framework/system_error.h"

namespace velquor {

AliveReports::AliveReports(ServicePlatform& platform, Service& service) : platform_(platform), service_(service) {
  if (const auto interval = platform_.AliveReportInterval()) thread_ = std::thread([this, interval] { Run(*interval); });
}

AliveReports::~AliveReports() {
  {
    std::lock_guard lock(mutex_);
    end_ = true;
  }
  ended_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void AliveReports::Run(std::chrono::milliseconds interval) {
  for (;;) {
    if (service_.Alive()) {
      try {
        platform_.ReportAlive();
      } catch (const SystemError& e) {
        service_.LogMessage(e.text());
      }
    }
    std::unique_lock lock(mutex_);
    if (ended_.wait_for(lock, interval, [this] { return end_; })) return;
  }
}

}  // namespace velquor

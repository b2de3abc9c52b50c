#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "integration/system/clock.h"
#include "service/metrics/service_figures.h"

namespace velquor {

// The service's figures and the file they go to, shared by the service's threads: a change is
// written out at once, one write at a time. A failed write leaves the service running.
class FiguresPublisher {
 public:
  // on_failure gets the text of a failed write, once until a write succeeds again.
  explicit FiguresPublisher(std::function<void(const std::string&)> on_failure);

  // Where the writes go from now on; empty: nowhere.
  void SetPath(std::string path);
  // Applies change to the figures and writes them, as written at now.
  void Publish(TimePoint now, const std::function<void(ServiceFigures&)>& change = {});

 private:
  std::function<void(const std::string&)> on_failure_;
  std::mutex mutex_;
  ServiceFigures figures_;
  std::string path_;
  std::string last_failure_;
};

}  // namespace velquor

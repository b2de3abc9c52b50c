#include "service/metrics/figures_publisher.h"

#include <exception>

#include "integration/errors.h"
#include "service/metrics/figures_file.h"
#include "service/metrics/figures_text.h"

namespace velquor {

FiguresPublisher::FiguresPublisher(std::function<void(const std::string&)> on_failure)
    : on_failure_(std::move(on_failure)) {}

void FiguresPublisher::SetPath(std::string path) {
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
}

void FiguresPublisher::Publish(TimePoint now, const std::function<void(ServiceFigures&)>& change) {
  std::lock_guard lock(mutex_);
  if (change) change(figures_);
  if (path_.empty()) return;
  try {
    WriteFiguresFile(path_, FiguresText(figures_, now));
    last_failure_.clear();
  } catch (const std::exception& e) {
    const std::string failure = "Figures not written: " + SystemLogText(e);
    if (failure != last_failure_) on_failure_(failure);
    last_failure_ = failure;
  }
}

}  // namespace velquor

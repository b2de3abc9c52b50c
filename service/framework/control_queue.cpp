#include "service/framework/control_queue.h"

namespace velquor {

void ControlQueue::Post(uint32_t control) {
  std::lock_guard lock(mutex_);
  codes_.push_back(control);
  posted_.notify_all();
}

std::optional<uint32_t> ControlQueue::Take(bool wait) {
  std::unique_lock lock(mutex_);
  if (wait) posted_.wait(lock, [this] { return !codes_.empty(); });
  if (codes_.empty()) return std::nullopt;
  const uint32_t code = codes_.front();
  codes_.pop_front();
  return code;
}

void ControlQueue::Suspend() {
  // A code posted between the report of the pause and this call must resume us as well, so
  // the wait ends on any queued code rather than on a separate wake-up.
  std::unique_lock lock(mutex_);
  posted_.wait(lock, [this] { return !codes_.empty(); });
}

}  // namespace velquor

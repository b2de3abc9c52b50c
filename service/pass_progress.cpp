#include "service/pass_progress.h"

namespace velquor {

void PassProgress::Begin() {
  std::lock_guard lock(mutex_);
  in_hand_.emplace();
  moved_at_ = std::chrono::steady_clock::now();
}

void PassProgress::End() {
  std::lock_guard lock(mutex_);
  in_hand_.reset();
}

void PassProgress::Moved(const PassSummary& so_far) {
  std::lock_guard lock(mutex_);
  if (!in_hand_) return;
  *in_hand_ = so_far;
  moved_at_ = std::chrono::steady_clock::now();
}

std::optional<PassSummary> PassProgress::InHand() const {
  std::lock_guard lock(mutex_);
  return in_hand_;
}

bool PassProgress::MovedWithin(std::chrono::steady_clock::duration bound,
                               std::chrono::steady_clock::time_point now) const {
  std::lock_guard lock(mutex_);
  return !in_hand_ || now - moved_at_ < bound;
}

}  // namespace velquor

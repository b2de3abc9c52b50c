#include "service/pass_progress.h"

namespace velquor {

void PassProgress::Begin() {
  std::lock_guard lock(mutex_);
  in_hand_.emplace();
}

void PassProgress::End() {
  std::lock_guard lock(mutex_);
  in_hand_.reset();
}

void PassProgress::Moved(const PassSummary& so_far) {
  std::lock_guard lock(mutex_);
  if (in_hand_) *in_hand_ = so_far;
}

std::optional<PassSummary> PassProgress::InHand() const {
  std::lock_guard lock(mutex_);
  return in_hand_;
}

}  // namespace velquor

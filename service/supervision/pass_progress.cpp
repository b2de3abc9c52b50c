#include "service/supervision/pass_progress.h"

namespace velquor {

PassProgress::PassProgress() : loop_turned_at_(SteadyClock::now()) {}

void PassProgress::Begin() {
  std::lock_guard lock(mutex_);
  in_hand_.emplace();
  moved_at_ = SteadyClock::now();
}

void PassProgress::End() {
  std::lock_guard lock(mutex_);
  in_hand_.reset();
  loop_turned_at_ = SteadyClock::now();
}

void PassProgress::Moved(const PassSummary& so_far) {
  std::lock_guard lock(mutex_);
  if (!in_hand_) return;
  *in_hand_ = so_far;
  moved_at_ = SteadyClock::now();
}

void PassProgress::LoopTurned() {
  std::lock_guard lock(mutex_);
  loop_turned_at_ = SteadyClock::now();
}

std::optional<PassSummary> PassProgress::InHand() const {
  std::lock_guard lock(mutex_);
  return in_hand_;
}

std::optional<PassProgress::SteadyClock::time_point> PassProgress::MovedAt() const {
  std::lock_guard lock(mutex_);
  if (!in_hand_) return std::nullopt;
  return moved_at_;
}

bool PassProgress::AliveAt(SteadyClock::time_point now, SteadyClock::duration pass_bound,
                           SteadyClock::duration loop_bound) const {
  std::lock_guard lock(mutex_);
  return in_hand_ ? now - moved_at_ < pass_bound : now - loop_turned_at_ < loop_bound;
}

}  // namespace velquor

#include "service/framework/message_loop.h"

#include <algorithm>

namespace velquor {

void MessageLoop::Run(const ExceptionHandler& on_exception) {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    Timer* next = nullptr;
    for (Timer* timer : timers_) {
      if (timer->due_ && (!next || *timer->due_ < *next->due_)) next = timer;
    }
    if (!next) {
      wake_.wait(lock);
      continue;
    }
    const auto now = SteadyClock::now();
    if (*next->due_ > now) {
      wake_.wait_until(lock, *next->due_);
      continue;
    }
    next->due_ = now + std::chrono::milliseconds(next->interval_ms_);
    const std::function<void()> tick = next->on_tick_;
    lock.unlock();
    try {
      tick();
    } catch (const std::exception& e) {
      on_exception(e);
    }
    lock.lock();
  }
  quit_ = false;
}

void MessageLoop::PostQuit() {
  std::lock_guard lock(mutex_);
  quit_ = true;
  wake_.notify_all();
}

Timer::Timer(MessageLoop& loop, uint32_t interval_ms, std::function<void()> on_tick)
    : loop_(loop), on_tick_(std::move(on_tick)), interval_ms_(std::min(interval_ms, kMaxIntervalMs)) {
  std::lock_guard lock(loop_.mutex_);
  loop_.timers_.push_back(this);
}

Timer::~Timer() {
  std::lock_guard lock(loop_.mutex_);
  std::erase(loop_.timers_, this);
}

void Timer::SetInterval(uint32_t interval_ms) {
  std::lock_guard lock(loop_.mutex_);
  interval_ms = std::min(interval_ms, kMaxIntervalMs);
  if (interval_ms == interval_ms_) return;
  interval_ms_ = interval_ms;
  ArmLocked();
}

uint32_t Timer::Interval() const {
  std::lock_guard lock(loop_.mutex_);
  return interval_ms_;
}

void Timer::SetEnabled(bool enabled) {
  std::lock_guard lock(loop_.mutex_);
  if (enabled == enabled_) return;
  enabled_ = enabled;
  ArmLocked();
}

bool Timer::Enabled() const {
  std::lock_guard lock(loop_.mutex_);
  return enabled_;
}

void Timer::ArmLocked() {
  if (enabled_ && interval_ms_ > 0) {
    due_ = MessageLoop::SteadyClock::now() + std::chrono::milliseconds(interval_ms_);
  } else {
    due_.reset();
  }
  loop_.wake_.notify_all();
}

}  // namespace velquor

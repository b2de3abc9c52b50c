#include "service/supervision/stop_grace.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "integration/pass/integration_pass.h"

namespace velquor {

StopGrace::StopGrace(const PassProgress& progress, std::chrono::milliseconds grace)
    : progress_(progress), grace_(grace), keeper_([this] { Keep(); }) {}

StopGrace::~StopGrace() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  keeper_.join();
}

void StopGrace::StopRequested() {
  {
    std::lock_guard lock(mutex_);
    if (stop_requested_) return;
    stop_requested_ = true;
    stop_at_ = std::chrono::steady_clock::now();
  }
  changed_.notify_all();
}

void StopGrace::PassBegins(OnStall on_stall) {
  {
    std::lock_guard lock(mutex_);
    on_stall_ = std::move(on_stall);
  }
  changed_.notify_all();
}

void StopGrace::PassEnds() {
  std::unique_lock lock(mutex_);
  on_stall_ = nullptr;
  changed_.wait(lock, [this] { return !stalling_; });
}

void StopGrace::Keep() {
  std::unique_lock lock(mutex_);
  while (!ending_) {
    if (!stop_requested_ || !on_stall_) {
      changed_.wait(lock);
      continue;
    }
    const auto deadline = std::max(stop_at_, progress_.MovedAt().value_or(stop_at_)) + grace_;
    if (std::chrono::steady_clock::now() < deadline) {
      changed_.wait_until(lock, deadline);
      continue;
    }
    const OnStall on_stall = std::exchange(on_stall_, nullptr);
    stalling_ = true;
    lock.unlock();
    on_stall("the pass made no progress for " +
             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(grace_).count()) +
             " s after the stop");
    lock.lock();
    stalling_ = false;
    changed_.notify_all();
  }
}

StopGrace::OnStall GivingUpTheCallsOf(TIntegracao& pass, std::function<void(const std::string& text)> tell) {
  return [&pass, tell = std::move(tell)](const std::string& reason) {
    tell(reason + "; the database calls in hand are cancelled");
    try {
      pass.CancelPass(reason);
    } catch (const std::exception& e) {
      tell("the Oracle call in hand could not be broken: " + std::string(e.what()));
    }
  };
}

}  // namespace velquor

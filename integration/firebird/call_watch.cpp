#include "integration/firebird/call_watch.h"

#include "integration/time_limits.h"

namespace velquor::firebird {
namespace {

using SteadyClock = std::chrono::steady_clock;

std::string DurationText(std::chrono::milliseconds duration) {
  return duration.count() % 1000 == 0 ? std::to_string(duration.count() / 1000) + " s"
                                      : std::to_string(duration.count()) + " ms";
}

}  // namespace

CallWatch::Call::Call(CallWatch& watch, std::chrono::milliseconds limit, Ending& ending, OnCancelAll on_cancel)
    : watch_(watch) {
  {
    std::lock_guard lock(watch_.mutex_);
    watch_.call_ = InHand{&ending, limit, on_cancel, SteadyClock::now() + limit, std::nullopt, {}};
  }
  watch_.changed_.notify_all();
}

// Once the call has the mutex, the watch no longer ends it: what the call used may go.
CallWatch::Call::~Call() {
  {
    std::lock_guard lock(watch_.mutex_);
    watch_.call_.reset();
  }
  if (watch_.on_call_ended_) watch_.on_call_ended_();
}

CallWatch::Outcome CallWatch::Call::Result() const {
  std::lock_guard lock(watch_.mutex_);
  return watch_.call_->outcome;
}

CallWatch::CallWatch() : keeper_([this] { Keep(); }) {}

CallWatch::~CallWatch() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  keeper_.join();
}

void CallWatch::CancelAll(const std::string& reason) {
  {
    std::lock_guard lock(mutex_);
    cancel_reason_ = reason;
  }
  changed_.notify_all();
}

// The ending's steps run with the mutex held, so that the call stays in hand meanwhile.
void CallWatch::Keep() {
  std::unique_lock lock(mutex_);
  while (!ending_) {
    if (!call_) {
      changed_.wait(lock);
      continue;
    }
    InHand& call = *call_;
    const auto now = SteadyClock::now();
    if (!call.next_abort) {
      const bool cancelled = cancel_reason_ && call.on_cancel == OnCancelAll::kEnds;
      if (!cancelled && now < call.deadline) {
        changed_.wait_until(lock, call.deadline);
        continue;
      }
      call.outcome.cause = cancelled ? *cancel_reason_ : "no answer within " + DurationText(call.limit);
      call.ending->Cancel();
      call.next_abort = now + kFirebirdAbortAfterCancel;
    } else if (now >= *call.next_abort) {
      call.ending->Abort();
      call.outcome.aborted = true;
      call.next_abort = now + kFirebirdAbortAfterCancel;
    }
    changed_.wait_until(lock, *call.next_abort);
  }
}

}  // namespace velquor::firebird

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace velquor {

class Timer;

// The main thread's message loop: it runs the ticks of its timers on the thread that calls
// Run, until a quit message arrives. Timers and the quit message may be set from any thread.
class MessageLoop {
 public:
  using ExceptionHandler = std::function<void(const std::exception&)>;

  MessageLoop() = default;
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // Returns when the quit message is taken. An exception that escapes a tick goes to
  // on_exception, and the loop goes on.
  void Run(const ExceptionHandler& on_exception);
  void PostQuit();

 private:
  friend class Timer;
  using SteadyClock = std::chrono::steady_clock;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  std::vector<Timer*> timers_;
};

// A periodic timer of a message loop. While it is enabled with a period p above 0 it is armed:
// it ticks p ms after it was armed and then every p ms. Any change of the period or of the
// enabled flag arms it anew, which restarts the count; a period of 0 disarms it.
class Timer {
 public:
  // The longest period; a longer one is cut to it.
  static constexpr uint32_t kMaxIntervalMs = 2147483647;

  // Created disabled.
  Timer(MessageLoop& loop, uint32_t interval_ms, std::function<void()> on_tick);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void SetInterval(uint32_t interval_ms);
  uint32_t Interval() const;
  void SetEnabled(bool enabled);
  bool Enabled() const;

 private:
  friend class MessageLoop;
  void ArmLocked();

  MessageLoop& loop_;
  std::function<void()> on_tick_;
  bool enabled_ = false;
  uint32_t interval_ms_;
  std::optional<MessageLoop::SteadyClock::time_point> due_;  // set while armed
};

}  // namespace velquor

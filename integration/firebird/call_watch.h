#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace velquor::firebird {

// Keeps the time limits of calls into the Firebird client, one call at a time, on a thread of its
// own, so that no call waits for ever on a peer that has stopped answering (a hung server, a
// network that drops packets). A call past its limit is cancelled, and when it has not returned a
// few seconds later it is aborted, and again every few seconds while it lasts.
class CallWatch {
 public:
  // How a call is ended, in the client's terms. Called on the watch's thread while the call is in
  // hand: whatever the call uses stays alive meanwhile.
  class Ending {
   public:
    virtual void Cancel() = 0;
    virtual void Abort() = 0;

   protected:
    ~Ending() = default;
  };

  // What the watch did to a call: nothing (an empty cause), or it ended it for cause, aborting it
  // or only cancelling it.
  struct Outcome {
    std::string cause;
    bool aborted = false;
  };

  // Whether CancelAll ends a call: a closing call (the rollback and detach that let go of a
  // connection) runs under its own limit only, so that a stop still ends cleanly.
  enum class OnCancelAll { kEnds, kIgnored };

  // While it lives, a call is in hand that may take limit.
  class Call {
   public:
    Call(CallWatch& watch, std::chrono::milliseconds limit, Ending& ending, OnCancelAll on_cancel = OnCancelAll::kEnds);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    Outcome Result() const;

   private:
    CallWatch& watch_;
  };

  CallWatch();
  ~CallWatch();
  CallWatch(const CallWatch&) = delete;
  CallWatch& operator=(const CallWatch&) = delete;

  // From any thread, for a process that is ending: the call in hand, and every later one, is
  // ended now as one past its limit would be, for reason.
  void CancelAll(const std::string& reason);
  // Told on the calling thread after each call returned or failed: the server answered, or the
  // watch ended it. Set while no call is in hand.
  void SetOnCallEnded(std::function<void()> on_call_ended) { on_call_ended_ = std::move(on_call_ended); }

 private:
  struct InHand {
    Ending* ending;
    std::chrono::milliseconds limit;
    OnCancelAll on_cancel;
    std::chrono::steady_clock::time_point deadline;
    std::optional<std::chrono::steady_clock::time_point> next_abort;  // once cancelled
    Outcome outcome;
  };

  void Keep();

  std::mutex mutex_;
  std::condition_variable changed_;
  bool ending_ = false;
  std::optional<std::string> cancel_reason_;
  std::optional<InHand> call_;
  std::function<void()> on_call_ended_;
  std::thread keeper_;
};

}  // namespace velquor::firebird

#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "integration/time_limits.h"
#include "service/supervision/pass_progress.h"

namespace velquor {

class TIntegracao;

// The grace a running pass has once a stop has been asked for, kept on a thread of its own: when
// the pass (as the process's PassProgress tells) goes that long without moving, counted from the
// stop at the earliest, the pass's on_stall is called once, with the reason, so that the pass
// gives up its calls in hand rather than hold the stop on a dead peer.
class StopGrace {
 public:
  using OnStall = std::function<void(const std::string& reason)>;

  explicit StopGrace(const PassProgress& progress, std::chrono::milliseconds grace = kStopGrace);
  ~StopGrace();
  StopGrace(const StopGrace&) = delete;
  StopGrace& operator=(const StopGrace&) = delete;

  // From any thread: a stop has been asked for; the grace runs from now, or from the next pass.
  void StopRequested();
  // From the pass's thread, after the PassProgress was told: a pass begins, ends. Once PassEnds has
  // returned, on_stall is not running and is not called again.
  void PassBegins(OnStall on_stall);
  void PassEnds();

 private:
  void Keep();

  const PassProgress& progress_;
  const std::chrono::milliseconds grace_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ending_ = false;
  bool stop_requested_ = false;
  OnStall on_stall_;  // while a pass runs that has not been told to stop yet
  bool stalling_ = false;  // on_stall is running
  std::chrono::steady_clock::time_point stop_at_;
  std::thread keeper_;
};

// The on_stall of pass: tell says that the pass gives up its database calls in hand, which it then
// does (TIntegracao::CancelPass), and says so too should the Oracle client refuse to break its
// call. Each host tells in its own voice: the service in the system log, /ONCE on standard error.
StopGrace::OnStall GivingUpTheCallsOf(TIntegracao& pass, std::function<void(const std::string& text)> tell);

}  // namespace velquor

#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace velquor {

// The service thread's message queue of control codes. The control handler posts; the service
// thread takes, and may suspend itself until the next post resumes it.
class ControlQueue {
 public:
  // Also resumes the service thread when it is suspended.
  void Post(uint32_t control);
  // The next code; waits for one when wait is true, else gives nothing when the queue is empty.
  std::optional<uint32_t> Take(bool wait);
  // Blocks the calling thread until a code is queued: the next post resumes it.
  void Suspend();

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<uint32_t> codes_;
};

}  // namespace velquor

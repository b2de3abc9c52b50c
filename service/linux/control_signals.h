#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace velquor {

// The signals by which systemd and the administrator control the service, each standing for
// one control code: SIGTERM and SIGINT stop (1), SIGUSR1 pause (2), SIGUSR2 continue (3),
// SIGHUP interrogate (4), SIGPWR shutdown (5).
std::optional<uint32_t> ControlForSignal(int signal);

// Blocks those signals in the calling thread and so in every thread it starts afterwards: called
// first thing in main, while no other thread exists, so that no thread (the Firebird client's
// among them) ever takes one by accident and they wait for ControlSignals. Throws SystemError.
void BlockControlSignals();

// For a switch that changes nothing a signal could cut short (/CHECK, /INSTALL, /UNINSTALL):
// SIGINT and SIGTERM, still blocked, end the process at once with 128 plus the signal's number,
// however long the step it is in would wait (a database host that never answers). A thread of
// its own takes them, so that no library's handler can swallow them.
void EndOnInterrupt();

// For a switch whose work a stop may cut short in an orderly way (/ONCE): while the object
// exists, the first SIGINT or SIGTERM, still blocked, calls on_interrupt on a thread of its own.
// A second one is the administrator's insistence: that thread writes last_words on standard
// error and ends the process at once with 128 plus the signal's number, however long the call in
// hand would wait.
class InterruptHandler {
 public:
  InterruptHandler(std::function<void()> on_interrupt, std::string last_words);
  ~InterruptHandler();
  InterruptHandler(const InterruptHandler&) = delete;
  InterruptHandler& operator=(const InterruptHandler&) = delete;

 private:
  std::atomic<bool> ending_{false};
  std::thread taker_;
};

// Takes the blocked control signals through a signalfd, whose descriptor the dispatcher's
// thread watches. One object per process.
class ControlSignals {
 public:
  ControlSignals();   // throws SystemError
  ~ControlSignals();
  ControlSignals(const ControlSignals&) = delete;
  ControlSignals& operator=(const ControlSignals&) = delete;

  int ReadFd() const { return fd_; }
  // The control code of the next signal that has arrived, or nothing; never waits.
  std::optional<uint32_t> Next();

 private:
  int fd_ = -1;
};

}  // namespace velquor

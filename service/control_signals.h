#pragma once

#include <cstdint>
#include <optional>

namespace velquor {

// The signals by which systemd and the administrator control the service, each standing for
// one control code: SIGTERM and SIGINT stop (1), SIGUSR1 pause (2), SIGUSR2 continue (3),
// SIGHUP interrogate (4), SIGPWR shutdown (5).
std::optional<uint32_t> ControlForSignal(int signal);

// Catches those signals once Install is called; the handler only writes the control code into
// a pipe, whose reading end the dispatcher's thread watches. One object per process.
class ControlSignals {
 public:
  ControlSignals();   // throws SystemError
  ~ControlSignals();  // puts the default dispositions back
  ControlSignals(const ControlSignals&) = delete;
  ControlSignals& operator=(const ControlSignals&) = delete;

  void Install();  // throws SystemError
  int ReadFd() const { return read_fd_; }
  // The next code that has arrived, or nothing; never waits.
  std::optional<uint32_t> Next();

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
  bool installed_ = false;
};

}  // namespace velquor

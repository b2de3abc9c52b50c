#include "service/control_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "service/system_error.h"

namespace velquor {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGUSR1, SIGUSR2, SIGHUP, SIGPWR};

std::atomic<int> g_write_fd{-1};

extern "C" void OnControlSignal(int signal) {
  const int saved_errno = errno;
  if (const auto control = ControlForSignal(signal)) {
    const auto code = static_cast<unsigned char>(*control);
    // A full pipe loses the code; there is nothing better to do inside a handler.
    [[maybe_unused]] const ssize_t written = write(g_write_fd.load(), &code, 1);
  }
  errno = saved_errno;
}

}  // namespace

std::optional<uint32_t> ControlForSignal(int signal) {
  switch (signal) {
    case SIGTERM:
    case SIGINT: return 1;
    case SIGUSR1: return 2;
    case SIGUSR2: return 3;
    case SIGHUP: return 4;
    case SIGPWR: return 5;
  }
  return std::nullopt;
}

ControlSignals::ControlSignals() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw SystemError(errno);
  read_fd_ = fds[0];
  write_fd_ = fds[1];
}

ControlSignals::~ControlSignals() {
  if (installed_) {
    for (int signal : kSignals) std::signal(signal, SIG_DFL);
  }
  g_write_fd = -1;
  close(read_fd_);
  close(write_fd_);
}

void ControlSignals::Install() {
  g_write_fd = write_fd_;
  struct sigaction action {};
  action.sa_handler = OnControlSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) {
    if (sigaction(signal, &action, nullptr) != 0) throw SystemError(errno);
  }
  installed_ = true;
}

std::optional<uint32_t> ControlSignals::Next() {
  unsigned char code;
  if (read(read_fd_, &code, 1) != 1) return std::nullopt;
  return code;
}

}  // namespace velquor

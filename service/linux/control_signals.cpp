#include "service/linux/control_signals.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>
#include <utility>

#include "service/framework/system_error.h"

namespace velquor {
namespace {

sigset_t ControlSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2, SIGHUP, SIGPWR}) sigaddset(&set, signal);
  return set;
}

sigset_t InterruptSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Ends the process without its exit handlers, which could wait on the very call in hand.
[[noreturn]] void EndAtOnce(int signal) { _exit(128 + signal); }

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

void BlockControlSignals() {
  const sigset_t set = ControlSignalSet();
  if (const int err = pthread_sigmask(SIG_BLOCK, &set, nullptr)) throw SystemError(err);
}

void EndOnInterrupt() {
  std::thread([set = InterruptSignalSet()] {
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    EndAtOnce(signal);
  }).detach();
}

InterruptHandler::InterruptHandler(std::function<void()> on_interrupt, std::string last_words)
    : taker_([this, on_interrupt = std::move(on_interrupt), last_words = std::move(last_words) + "\n"] {
        const sigset_t set = InterruptSignalSet();
        // Looks up now and then whether the object is going: no signal of its own wakes the wait.
        const timespec tick{0, 100'000'000};
        bool interrupted = false;
        while (!ending_) {
          const int signal = sigtimedwait(&set, nullptr, &tick);
          if (signal <= 0) continue;
          if (!std::exchange(interrupted, true)) {
            on_interrupt();
            continue;
          }
          // Straight to the descriptor: the pass's thread may hold the lock of stdio's stream.
          (void)!write(STDERR_FILENO, last_words.data(), last_words.size());
          EndAtOnce(signal);
        }
      }) {}

InterruptHandler::~InterruptHandler() {
  ending_ = true;
  taker_.join();
}

ControlSignals::ControlSignals() {
  const sigset_t set = ControlSignalSet();
  fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fd_ < 0) throw SystemError(errno);
}

ControlSignals::~ControlSignals() { close(fd_); }

std::optional<uint32_t> ControlSignals::Next() {
  for (;;) {
    signalfd_siginfo info;
    if (read(fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return std::nullopt;
    if (const auto control = ControlForSignal(static_cast<int>(info.ssi_signo))) return control;
  }
}

}  // namespace velquor

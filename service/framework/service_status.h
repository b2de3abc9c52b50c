#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velquor {

// The states of a service, numbered as the service manager numbers them.
enum class ServiceState : uint32_t {
  kStopped = 1,
  kStartPending = 2,
  kStopPending = 3,
  kRunning = 4,
  kContinuePending = 5,
  kPausePending = 6,
  kPaused = 7,
};

bool IsPending(ServiceState state);
// "stopped", "start pending", ... as shown to the administrator.
std::string StateName(ServiceState state);

// The control codes that the service manager hands to the service.
inline constexpr uint32_t kControlStop = 1;
inline constexpr uint32_t kControlPause = 2;
inline constexpr uint32_t kControlContinue = 3;
inline constexpr uint32_t kControlInterrogate = 4;
inline constexpr uint32_t kControlShutdown = 5;

// Own process that may interact with the desktop.
inline constexpr uint32_t kServiceType = 0x110;
// Stop, pause and continue, shutdown.
inline constexpr uint32_t kControlsAccepted = 7;
inline constexpr uint32_t kWaitHintMs = 5000;

// One status report, field for field as the service manager receives it, and a line for the
// administrator about the service's work (empty until the service gives one).
struct ServiceStatus {
  uint32_t service_type = kServiceType;
  ServiceState current_state = ServiceState::kStopped;
  uint32_t controls_accepted = 0;
  uint32_t exit_code = 0;
  uint32_t service_specific_exit_code = 0;
  uint32_t checkpoint = 0;
  uint32_t wait_hint = kWaitHintMs;
  std::string detail;
  // Set on a stop (stop pending or stopped) that still waits for the service's work, which the
  // process finishes before it ends: what it waits for. The line then says "stopping" and this,
  // not the state's name, for the process is still at work.
  std::optional<std::string> stop_wait;

  bool operator==(const ServiceStatus&) const = default;
};

}  // namespace velquor

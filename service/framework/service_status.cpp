/*
 * Classifies and names the service states; both functions depend on nothing but their argument.
 */
#include "service/framework/service_status.h"

namespace velquor {

bool IsPending(ServiceState state) {
  return state == ServiceState::kStartPending || state == ServiceState::kStopPending ||
         state == ServiceState::kContinuePending || state == ServiceState::kPausePending;
}

std::string StateName(ServiceState state) {
  switch (state) {
    case ServiceState::kStopped: return "stopped";
    case ServiceState::kStartPending: return "start pending";
    case ServiceState::kStopPending: return "stop pending";
    case ServiceState::kRunning: return "running";
    case ServiceState::kContinuePending: return "continue pending";
    case ServiceState::kPausePending: return "pause pending";
    case ServiceState::kPaused: return "paused";
  }
  // Reached only by a number cast to ServiceState that matches no enumerator; without a default
  // label, compilers can warn when a new state lacks its case.
  return "unknown";
}

}  // namespace velquor

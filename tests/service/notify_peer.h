#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace velquor::testing {

// systemd's side of the notify protocol: a datagram socket bound at a path, to be handed to
// the service in NOTIFY_SOCKET.
class NotifyPeer {
 public:
  explicit NotifyPeer(std::string path);
  ~NotifyPeer();
  NotifyPeer(const NotifyPeer&) = delete;
  NotifyPeer& operator=(const NotifyPeer&) = delete;

  const std::string& path() const { return path_; }
  // The next datagram, or nothing once timeout has passed.
  std::optional<std::string> Receive(std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace velquor::testing

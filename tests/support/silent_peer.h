#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace velquor::testing {

// A TCP server on 127.0.0.1 that accepts every connection and never answers: a hung server, or
// one behind a firewall that lets the connection through and then drops its packets.
class SilentPeer {
 public:
  SilentPeer();
  ~SilentPeer();
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;

  int port() const { return port_; }

 private:
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::vector<int> accepted_;  // held open, unanswered, until the peer goes away
  std::thread acceptor_;
};

}  // namespace velquor::testing

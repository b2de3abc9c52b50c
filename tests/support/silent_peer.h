#pragma once

#include <string>

namespace velquor::testing {

// A TCP port on 127.0.0.1 that takes connections and never answers: a database host that hangs.
class SilentPeer {
 public:
  SilentPeer();
  ~SilentPeer();
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;

  // A Firebird database path on this peer.
  std::string FirebirdPath() const;
  // Waits (at most 60 s) until a client has connected; false when none came.
  bool AwaitClient();
  // Closes the client's connection, so that the client's wait ends with an error.
  void HangUp();

 private:
  int listener_ = -1;
  int client_ = -1;
  int port_ = 0;
};

}  // namespace velquor::testing

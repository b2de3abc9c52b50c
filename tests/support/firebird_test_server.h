#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace velquor::testing {

// The test server as scripts/firebird-server.sh started it, with its process id in the file
// firebird.pid of its state folder (the folder above $VELQUOR_FB_DIR): a server that tests may
// kill and start again by the same script, which then writes the new process id there. A server
// the script found running (a developer's own) has no such file and is never touched.
class FirebirdTestServer {
 public:
  // The server, or null when the script did not start it.
  static std::unique_ptr<FirebirdTestServer> Started();

  // Starts the server again if it is down: the tests that follow need it.
  ~FirebirdTestServer();
  FirebirdTestServer(const FirebirdTestServer&) = delete;
  FirebirdTestServer& operator=(const FirebirdTestServer&) = delete;

  // Kills the server with SIGKILL and waits for its end. Throws std::runtime_error when it has no
  // process id or outlives the signal by a minute.
  void Kill();
  // Starts the server by the script and waits until it listens; throws std::runtime_error with
  // the script's output when it does not.
  void Start();
  // Whether something accepts connections on the server's port.
  static bool Listening();

 private:
  explicit FirebirdTestServer(std::string state) : state_(std::move(state)) {}

  std::string state_;
};

}  // namespace velquor::testing

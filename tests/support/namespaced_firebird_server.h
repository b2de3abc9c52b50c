#pragma once

#include <sys/types.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "tests/support/scratch_folder.h"

namespace velquor::testing {

// A Firebird server of the test's own, in a network namespace of its own, which the constructing
// thread enters: for that thread, for the Firebird connections it opens and for the programs it
// starts, "localhost" port 3050 is this server, while the rest of the machine keeps its own. So
// the server can be hung and cut off without disturbing anyone else. It runs with a copy of the
// user database of its kind (the users of the test server) and a lock folder of its own, and
// writes its databases into $VELQUOR_FB_DIR like the test server: a FirebirdTestDatabase made
// on this thread lives on it. It is the host's Firebird 3, or, while $VELQUOR_FB4_ROOT is set,
// the Firebird 4 of that root (see namespaced_server_launch.h).
class NamespacedFirebirdServer {
 public:
  // What keeps the machine from giving a test such a server (not root, a tool missing).
  class Unavailable : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // Throws Unavailable, or std::runtime_error when the server does not come up.
  NamespacedFirebirdServer();
  // Back in the thread's own namespace; the server ended, the namespace deleted.
  ~NamespacedFirebirdServer();
  NamespacedFirebirdServer(const NamespacedFirebirdServer&) = delete;
  NamespacedFirebirdServer& operator=(const NamespacedFirebirdServer&) = delete;

  // The server's version as it reports it, e.g. "Server version: LI-V4.0.5.3140 Firebird 4.0".
  std::string Version() const;

  // The server stopped with SIGSTOP (its kernel still acknowledges every packet), and resumed.
  void Hang();
  void Resume();
  // Every packet to and from the server's port dropped in the namespace (a firewall, a cable),
  // and let through again.
  void DropPackets();
  void PassPackets();

 private:
  void Iptables(const std::string& action) const;
  void EndServer();

  std::string name_;
  ScratchFolder scratch_;
  int own_namespace_ = -1;  // the thread's namespace before it entered the server's
  pid_t server_ = -1;
};

// A base for a fixture whose database must live on a namespaced server: put first among the
// bases, it has the server up (and its thread inside) before the other parts are made. When the
// machine does not allow it, server_ stays null and unavailable_ says why: skip the test then.
class WithNamespacedFirebirdServer {
 protected:
  WithNamespacedFirebirdServer();

  std::unique_ptr<NamespacedFirebirdServer> server_;
  std::string unavailable_;
};

}  // namespace velquor::testing

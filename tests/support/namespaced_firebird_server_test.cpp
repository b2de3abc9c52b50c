#include "tests/support/namespaced_firebird_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <chrono>
#include <string>

#include "tests/support/local_port.h"
#include "tests/support/private_mount_namespace.h"
#include "tests/support/scratch_folder.h"

namespace velquor::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

struct HostsCase {
  const char* name;
  const char* hosts;
};

// The /etc/hosts a machine may have: a Debian machine as it comes names localhost for ::1 too.
const HostsCase kHostsCases[] = {
    {"as a Debian machine comes",
     "127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\nff02::1\t\tip6-allnodes\n"},
    {"::1 first", "::1\tlocalhost\n127.0.0.1\tlocalhost\n"},
    {"127.0.0.1 alone", "127.0.0.1\tlocalhost\n"},
};

// Under each /etc/hosts the server comes up, answers through "localhost", and while its packets
// are dropped no connection to it gets through by any address localhost names.
TEST(NamespacedFirebirdServer, ComesUpAndIsCutOffWhateverLocalhostNames) {
  try {
    EnterPrivateMountNamespace();
  } catch (const std::exception& e) {
    GTEST_SKIP() << e.what();
  }
  for (const HostsCase& c : kHostsCases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    WriteFileBytes(scratch.File("hosts"), c.hosts);
    ASSERT_EQ(mount(scratch.File("hosts").c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr), 0);
    {
      std::unique_ptr<NamespacedFirebirdServer> server;
      try {
        server = std::make_unique<NamespacedFirebirdServer>();
      } catch (const NamespacedFirebirdServer::Unavailable& e) {
        umount2("/etc/hosts", 0);
        GTEST_SKIP() << e.what();
      }
      EXPECT_THAT(server->Version(), HasSubstr("Firebird"));
      server->DropPackets();
      // Not taken within a second: a dropped packet is never taken however long one waits.
      EXPECT_FALSE(LocalhostAccepts(3050, 1s));
      server->PassPackets();
      EXPECT_TRUE(LocalhostAccepts(3050, 30s));
    }
    ASSERT_EQ(umount2("/etc/hosts", 0), 0);
  }
}

}  // namespace
}  // namespace velquor::testing

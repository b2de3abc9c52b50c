// The main of every test program: the tests, then the Firebird client shut down in order once
// every attachment is closed, so that none of its threads is left among the exit handlers.
// While $VELQUOR_FB4_ROOT is set, the whole program runs against that root's Firebird 4 server:
// the main thread enters the network namespace of one before the tests, so "localhost:3050" is
// Firebird 4 for the tests and the programs they start, and a server a test makes of its own is
// one of the same root.
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

#include "integration/firebird/firebird_client.h"
#include "integration/system/leak_check.h"
#include "tests/support/namespaced_firebird_server.h"

namespace {

// The Firebird 4 server for the whole program, or null when the host's test server is the one.
// Throws when $VELQUOR_FB4_ROOT asks for one that cannot be had.
std::unique_ptr<velquor::testing::NamespacedFirebirdServer> Firebird4ForAllTests() {
  // Listing the tests needs no server.
  if (!std::getenv("VELQUOR_FB4_ROOT") || GTEST_FLAG_GET(list_tests)) return nullptr;
  auto server = std::make_unique<velquor::testing::NamespacedFirebirdServer>();
  std::cerr << "Firebird 4 server of " << std::getenv("VELQUOR_FB4_ROOT") << " for these tests: " << server->Version()
            << std::endl;
  return server;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<velquor::testing::NamespacedFirebirdServer> firebird4;
  try {
    firebird4 = Firebird4ForAllTests();
  } catch (const std::exception& e) {
    std::cerr << "no Firebird 4 server for these tests: " << e.what() << std::endl;
    return 1;
  }
  const int result = RUN_ALL_TESTS();
  velquor::firebird::ShutdownClient();
  firebird4.reset();
  velquor::CheckLeaksBeforeExit();
  return result;
}

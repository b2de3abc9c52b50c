// The main of every test program: the tests, then the Firebird client shut down in order once
// every attachment is closed, so that none of its threads is left among the exit handlers.
#include <gtest/gtest.h>

#include "integration/firebird/firebird_client.h"
#include "integration/system/leak_check.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  velquor::firebird::ShutdownClient();
  velquor::CheckLeaksBeforeExit();
  return result;
}

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "integration/errors.h"
#include "integration/oracle/oci_client.h"
#include "tests/support/error_text.h"

namespace velquor::oracle {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using velquor::testing::ErrorText;

// The library path holds libclntsh.so.19.1 only, and it needs a library that is nowhere: the
// plain name libclntsh.so is not found, but the reason shown is the versioned name's.
TEST(BrokenClientTest, TheReasonOfALibraryFoundButNotLoadedIsKept) {
  unsetenv("ORACLE_HOME");
  const std::string text = ErrorText<OracleError>([] { LoadClientLibrary(""); });
  EXPECT_THAT(text, StartsWith("The Oracle client library could not be loaded: "));
  EXPECT_THAT(text, HasSubstr("libvelquor_missing_dependency.so: cannot open shared object file"));
}

}  // namespace
}  // namespace velquor::oracle

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "integration/errors.h"
#include "integration/firebird/firebird_client.h"
#include "integration/firebird/firebird_database.h"
#include "tests/support/error_text.h"
#include "tests/support/firebird_test_database.h"
#include "tests/support/scratch_folder.h"

namespace velquor::firebird {
namespace {

using ::testing::HasSubstr;
using velquor::testing::ErrorText;

TEST(MissingClientLibraryTest, OpeningSaysSoAndTheNextOpenTriesAgain) {
  velquor::testing::FirebirdTestDatabase db;  // made by isql-fb: the library is not loaded here yet
  FirebirdDatabase database;
  database.SetDatabaseName(db.ServerPath());
  database.SetLogin("TAVUN", "vel2tq9");

  UseClientLibrary("libfbclient-absent.so.2");
  const std::string text = ErrorText<FirebirdError>([&] { database.Open(); });
  EXPECT_THAT(text, HasSubstr("The Firebird client library could not be loaded"));
  EXPECT_THAT(text, HasSubstr("libfbclient-absent.so.2"));
  EXPECT_FALSE(database.Connected());

  UseClientLibrary("libfbclient.so.2");
  if (geteuid() == 0) {
    // Root loads no client, engine or plugin through a folder another user could change.
    velquor::testing::ScratchFolder scratch;
    const std::string planted = scratch.File("lib");
    std::filesystem::create_directory(planted);
    ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
    const char* before = std::getenv("LD_LIBRARY_PATH");
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("LD_LIBRARY_PATH", planted.c_str(), 1);
    const std::string refused = ErrorText<FirebirdError>([&] { database.Open(); });
    kept ? setenv("LD_LIBRARY_PATH", kept->c_str(), 1) : unsetenv("LD_LIBRARY_PATH");
    EXPECT_THAT(refused, HasSubstr("The Firebird client library could not be loaded: not loaded by root from " + planted));
    EXPECT_FALSE(database.Connected());
  }
  database.Open();
  EXPECT_TRUE(database.Connected());
}

}  // namespace
}  // namespace velquor::firebird

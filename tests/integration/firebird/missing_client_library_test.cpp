#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "integration/errors.h"
#include "integration/firebird/firebird_client.h"
#include "integration/firebird/firebird_database.h"
#include "tests/support/error_text.h"
#include "tests/support/firebird_test_database.h"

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
  database.Open();
  EXPECT_TRUE(database.Connected());
}

}  // namespace
}  // namespace velquor::firebird

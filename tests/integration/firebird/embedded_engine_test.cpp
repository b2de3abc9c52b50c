#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "integration/errors.h"
#include "integration/firebird/firebird_database.h"
#include "tests/support/error_text.h"
#include "tests/support/firebird_client_root.h"
#include "tests/support/firebird_test_database.h"
#include "tests/support/scratch_folder.h"

namespace velquor::firebird {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using velquor::testing::ErrorText;
using velquor::testing::FirebirdTestDatabase;
using velquor::testing::ScratchFolder;

// The client's Firebird folder, made before the client library loads, which each test here does
// after making its database, in a process of its own.
void UseClientRoot(const ScratchFolder& scratch, bool with_engine, const std::string& added_configuration) {
  ASSERT_EQ(setenv("FIREBIRD", velquor::testing::MakeFirebirdClientRoot(scratch, with_engine, added_configuration).c_str(), 1), 0);
}

void NameAsSysdba(FirebirdDatabase& database, const std::string& name) {
  database.SetDatabaseName(name);
  database.SetLogin("SYSDBA", velquor::testing::SysdbaPassword());
}

// A file path is the embedded engine's alone: with a client that has no engine, it is refused,
// saying so, and never opened through the server on this machine, although that server holds
// the file and knows the login.
TEST(EmbeddedEngine, AFilePathWithoutAnEngineFailsSayingSoAndReachesNoServer) {
  const FirebirdTestDatabase db;
  const ScratchFolder scratch;
  UseClientRoot(scratch, false, "");
  FirebirdDatabase database;
  NameAsSysdba(database, db.File());
  const std::string message = ErrorText([&] { database.Open(); });
  EXPECT_THAT(message, MatchesRegex("The Firebird database " + db.File() +
                                    " is a file path, which only the embedded engine opens, and the Firebird client "
                                    "library here \\(Firebird [0-9]+\\.[0-9]+\\) has no embedded engine: install it "
                                    "\\(on Debian the package firebird[0-9]+\\.[0-9]+-server-core\\), or name the "
                                    "server that holds the file \\(localhost:" + db.File() + "\\)"));
  EXPECT_FALSE(database.Connected());
}

// A server name without a port is the server on Firebird's port, whatever port the client's
// configuration names (Debian gives a second Firebird version installed beside another the
// next port, 3051); a port in the name is still the one reached.
TEST(EmbeddedEngine, AServerNameWithoutAPortReachesFirebirdsPortWhateverTheClientsFilesSay) {
  const FirebirdTestDatabase db;
  const ScratchFolder scratch;
  UseClientRoot(scratch, true, "RemoteServicePort = 3051");
  for (const std::string& name : {db.ServerPath(), "localhost/3050:" + db.File()}) {
    SCOPED_TRACE(name);
    FirebirdDatabase database;
    NameAsSysdba(database, name);
    database.Open();
    database.Close();
  }
  FirebirdDatabase elsewhere;
  NameAsSysdba(elsewhere, "localhost/3051:" + db.File());
  EXPECT_THAT(ErrorText([&] { elsewhere.Open(); }), HasSubstr("Failed to establish a connection"));
}

// A database the engine cannot open for its on-disk structure (one a server of another version
// made) names both versions and the way out.
TEST(EmbeddedEngine, ADatabaseOfAnotherVersionFailsNamingBothVersionsAndTheWayOut) {
  const FirebirdTestDatabase db;
  if (FirebirdTestDatabase::EmbeddedEngineOpensIt()) GTEST_SKIP() << "the server and the engine here are of one version";
  FirebirdDatabase database;
  NameAsSysdba(database, db.File());
  const std::string message = ErrorText([&] { database.Open(); });
  const std::string file = std::regex_replace(db.File(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  std::smatch versions;
  ASSERT_TRUE(std::regex_search(message, versions,
                                std::regex("^The Firebird database " + file +
                                           " was made by (Firebird [0-9]) \\(on-disk structure 1[0-9]\\.[0-9]\\), "
                                           "which the embedded engine here, (Firebird [0-9]) \\(on-disk structure "
                                           "1[0-9]\\.[0-9]\\), cannot open")))
      << message;
  const std::string made_by = versions[1], engine = versions[2];
  ASSERT_NE(made_by, engine);
  if (made_by < engine) {
    EXPECT_THAT(message, HasSubstr("a backup with " + made_by + "'s gbak (gbak -b " + db.File() + " " + db.File() +
                                   ".fbk) and a restore with " + engine + "'s (gbak -c " + db.File() + ".fbk " +
                                   db.File() + "); then, as SYSDBA, GRANT DELETE ON MON$ATTACHMENTS TO USER SYSDBA "
                                   "again, which the restore does not keep"));
  } else {
    EXPECT_THAT(message, HasSubstr("the database is newer than the engine. Open it with " + made_by));
  }
  EXPECT_FALSE(database.Connected());
}

}  // namespace
}  // namespace velquor::firebird

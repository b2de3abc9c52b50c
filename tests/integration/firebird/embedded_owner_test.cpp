#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "integration/errors.h"
#include "integration/firebird/firebird_database.h"
#include "tests/support/error_text.h"
#include "tests/support/firebird_test_database.h"

namespace velquor::firebird {
namespace {

using ::testing::HasSubstr;
using velquor::testing::ErrorText;
using velquor::testing::FirebirdTestDatabase;

constexpr uid_t kNobody = 65534;

// A database whose owner left an ON CONNECT trigger that records each attachment of the embedded
// engine (which has no network protocol), as a planted one would run its own code.
struct PlantedDatabase {
  PlantedDatabase() {
    db.RunSql(
        "CREATE TABLE PLANTED (RAN_AS VARCHAR(63));\n"
        "SET TERM ^;\n"
        "CREATE TRIGGER PLANTED_ON_CONNECT ON CONNECT AS BEGIN\n"
        "  IF (RDB$GET_CONTEXT('SYSTEM', 'NETWORK_PROTOCOL') IS NULL) THEN\n"
        "    INSERT INTO PLANTED (RAN_AS) VALUES (CURRENT_USER);\n"
        "END^\n"
        "SET TERM ;^\n"
        "COMMIT;\n");
  }
  size_t EmbeddedRuns() const { return db.Query("SELECT RAN_AS FROM PLANTED").size(); }
  FirebirdTestDatabase db;
};

std::string ThisProgram() { return std::filesystem::canonical("/proc/self/exe").string(); }

// Root attaches through the embedded engine only to a file of its own: the engine runs what the
// database holds (triggers, a shadow's file) in root's process. Another user's database is
// refused before the engine opens it, naming the command that runs the same as its owner; a
// server's database is the server's to open, as its own user.
TEST(EmbeddedOwnerTest, RootOpensOnlyItsOwnDatabasesThroughTheEmbeddedEngine) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the file to another user";
  if (!FirebirdTestDatabase::EmbeddedEngineOpensIt()) GTEST_SKIP() << "the embedded engine cannot open this server's files";
  struct Case {
    const char* name;
    uid_t owner;
    std::function<std::string(const FirebirdTestDatabase&, const std::string& scratch)> database;
    std::vector<std::string> refusal;  // parts of the message; empty when it opens
    size_t embedded_runs;
  };
  const std::string again = "runuser -u nobody -- " + ThisProgram();
  const Case cases[] = {
      {"root's own file", 0, [](const FirebirdTestDatabase& db, const std::string&) { return db.File(); }, {}, 1},
      {"another user's file", kNobody, [](const FirebirdTestDatabase& db, const std::string&) { return db.File(); },
       {"belongs to nobody", again}, 0},
      {"root's link to another user's file", kNobody,
       [](const FirebirdTestDatabase& db, const std::string& scratch) {
         const std::string link = scratch + "linked.fdb";
         std::filesystem::create_symlink(db.File(), link);
         return link;
       },
       {"belongs to nobody", again}, 0},
      {"another user's file through the server", kNobody,
       [](const FirebirdTestDatabase& db, const std::string&) { return db.ServerPath(); }, {}, 0},
      {"a name that is no full path", 0, [](const FirebirdTestDatabase&, const std::string&) { return "velquor.fdb"; },
       {"velquor.fdb", "full path"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlantedDatabase planted;
    ASSERT_EQ(chown(planted.db.File().c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    const velquor::testing::ScratchFolder scratch;
    FirebirdDatabase database;
    database.SetDatabaseName(c.database(planted.db, scratch.path()));
    database.SetLogin("SYSDBA", velquor::testing::SysdbaPassword());
    if (c.refusal.empty()) {
      database.Open();
      database.Close();
    } else {
      const std::string message = ErrorText([&] { database.Open(); });
      for (const std::string& part : c.refusal) EXPECT_THAT(message, HasSubstr(part));
      EXPECT_FALSE(database.Connected());
      database.Close();
    }
    EXPECT_EQ(planted.EmbeddedRuns(), c.embedded_runs);
  }
}

}  // namespace
}  // namespace velquor::firebird

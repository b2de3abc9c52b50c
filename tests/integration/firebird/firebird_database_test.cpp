#include "integration/firebird/firebird_database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "integration/errors.h"
#include "integration/firebird/firebird_transaction.h"
#include "integration/firebird/tmp_integracao_table.h"
#include "tests/support/error_text.h"
#include "tests/support/firebird_test_database.h"

namespace velquor::firebird {
namespace {

using ::testing::HasSubstr;
using velquor::testing::ErrorText;
using velquor::testing::FirebirdTestDatabase;

TEST(FirebirdDatabaseTest, AnEmptyPathIsRefusedBeforeAnyServerIsAsked) {
  FirebirdDatabase database;
  database.SetLogin("TAVUN", "vel2tq9");
  EXPECT_EQ(ErrorText([&] { database.Open(); }), "Database name is missing");
  EXPECT_FALSE(database.Connected());

  // Through the table, as the pass opens it.
  FirebirdTransaction transaction(database);
  TmpIntegracaoTable table(transaction);
  EXPECT_EQ(ErrorText([&] { table.Open(); }), "Database name is missing");
  EXPECT_FALSE(table.Active());
}

// Whether another process sees a write lock on the file (record locks are the process's own).
bool LockedForOthers(const std::string& file) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(file.c_str(), O_RDWR);
    struct flock query{};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    _exit(fd >= 0 && fcntl(fd, F_GETLK, &query) == 0 && query.l_type != F_UNLCK ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The attach's look for the socket it opens must not disturb the process's other files: closing
// any descriptor of a file drops every record lock the process holds on it.
TEST(FirebirdDatabaseTest, AnAttachKeepsTheRecordLocksOfTheProcess) {
  FirebirdTestDatabase db;
  const std::string file = db.File() + ".lock";
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  struct flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);
  ASSERT_TRUE(LockedForOthers(file));

  FirebirdDatabase database;
  database.SetDatabaseName(db.ServerPath());
  database.SetLogin("TAVUN", "vel2tq9");
  database.Open();
  EXPECT_TRUE(LockedForOthers(file));
  database.Close();
  close(fd);
  std::filesystem::remove(file);
}

TEST(FirebirdDatabaseTest, ARefusedOpenRaisesTheClientsOwnMessage) {
  FirebirdTestDatabase db;
  const std::string missing = db.File() + ".missing";
  struct Case {
    std::string path;
    std::string password;
    std::string message;
  };
  const Case cases[] = {
      {db.ServerPath(), "wrong",
       "Your user name and password are not defined. Ask your database administrator to set up a "
       "Firebird login."},
      {"localhost:" + missing, "vel2tq9",
       "I/O error during \"open\" operation for file \"" + missing +
           "\"\n-Error while trying to open file\n-No such file or directory"},
      {missing, "vel2tq9", "I/O error during \"open\" operation for file \"" + missing + "\""},
      {"localhost/1:" + db.File(), "vel2tq9", "Unable to complete network request to host \"localhost\""},
  };
  for (const Case& c : cases) {
    FirebirdDatabase database;
    database.SetDatabaseName(c.path);
    database.SetLogin("TAVUN", c.password);
    database.SetCharacterSet("ISO8859_1");
    EXPECT_THAT(ErrorText<FirebirdError>([&] { database.Open(); }), HasSubstr(c.message)) << c.path;
    EXPECT_FALSE(database.Connected()) << c.path;
  }
}

TEST(FirebirdDatabaseTest, TheConfigurationTestOpensWithoutACharacterSetAndAgain) {
  FirebirdTestDatabase db;
  FirebirdDatabase database;
  database.SetLogin("TAVUN", "vel2tq9");
  for (int press = 0; press < 2; ++press) {
    database.Close();
    database.SetDatabaseName(db.ServerPath());
    database.Open();
    EXPECT_TRUE(database.Connected());
  }
  database.Close();
  EXPECT_FALSE(database.Connected());
}

TEST(FirebirdDatabaseTest, APlainPathOpensTheFileThroughTheEmbeddedEngine) {
  FirebirdTestDatabase db(FirebirdTestDatabase::Maker::kEmbeddedEngine);
  FirebirdDatabase database;
  database.SetDatabaseName(db.File());
  database.SetLogin("TAVUN", "vel2tq9");
  database.SetCharacterSet("ISO8859_1");
  FirebirdTransaction transaction(database);
  TmpIntegracaoTable table(transaction);
  table.Open();
  TargetRow row;
  row.ACAO = "ção";
  row.DATA = row.HORA = LocalDateTime{2024, 12, 31, 23, 59, 59, 999};
  row.STATUS = "PROCESSAR";
  table.Append();
  table.Post(row);
  transaction.Commit();

  // This process holds the file, so a server of the engine's version cannot open it meanwhile.
  if (FirebirdTestDatabase::EmbeddedEngineOpensIt()) {
    std::filesystem::permissions(db.File(), std::filesystem::perms::others_read | std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::add);  // the server's user may open it
    FirebirdDatabase server;
    server.SetDatabaseName(db.ServerPath());
    server.SetLogin("SYSDBA", velquor::testing::SysdbaPassword());
    EXPECT_THAT(ErrorText<FirebirdError>([&] { server.Open(); }), HasSubstr("Database already opened with engine instance"));
  }
  database.Close();

  auto rows = db.Query("SELECT ACAO, DATA, HORA, NRECNO FROM TMP_INTEGRACAO");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["ACAO"], "ção");
  EXPECT_EQ(rows[0]["DATA"], "2024-12-31");
  EXPECT_EQ(rows[0]["HORA"], "23:59:59.9990");
  EXPECT_EQ(rows[0]["NRECNO"], "1");
}

// A systemd service usually runs without LANG; the path must open whatever the locale says.
TEST(FirebirdDatabaseTest, AnAccentedPathOpensEmbeddedAndThroughTheServer) {
  const std::string folder = std::string(std::getenv("VELQUOR_FB_DIR")) + "/dados ção " + std::to_string(getpid());
  std::filesystem::create_directory(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::all);
  // Each opened by whoever made it: the engine and the server may be of other versions.
  const FirebirdTestDatabase engines(FirebirdTestDatabase::Maker::kEmbeddedEngine);
  const FirebirdTestDatabase servers;
  const std::string engines_file = folder + "/velquor ação.fdb";
  const std::string servers_file = folder + "/velquor ação do servidor.fdb";
  for (const auto& [made, file] : {std::pair{&engines, engines_file}, std::pair{&servers, servers_file}}) {
    std::filesystem::copy_file(made->File(), file);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read | std::filesystem::perms::group_write |
                                           std::filesystem::perms::others_read | std::filesystem::perms::others_write);
  }
  for (const char* locale : {"C", "C.UTF-8"}) {
    ASSERT_NE(setlocale(LC_ALL, locale), nullptr) << locale;
    for (const std::string& path : {engines_file, "localhost:" + servers_file}) {
      FirebirdDatabase database;
      database.SetDatabaseName(path);
      database.SetLogin("TAVUN", "vel2tq9");
      database.SetCharacterSet("ISO8859_1");
      EXPECT_EQ(ErrorText<FirebirdError>([&] { database.Open(); }), "(no error)") << path << " in " << locale;
      database.Close();
    }
  }
  setlocale(LC_ALL, "C");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace velquor::firebird

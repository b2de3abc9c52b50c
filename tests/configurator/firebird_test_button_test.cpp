#include <gmock/gmock.h>

#include <unistd.h>

#include <QLineEdit>
#include <filesystem>

#include "integration/text_encoding.h"
#include "testing/oracle-standin/standin_database.h"
#include "tests/service/child_process.h"

#include "configurator/minutes_spin_box.h"
#include "tests/configurator/form_fixture.h"
#include "tests/support/firebird_test_database.h"

namespace velquor::configurator {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using velquor::testing::ChildProcess;
using velquor::testing::FirebirdTestDatabase;
using velquor::testing::ScratchFolder;
using velquor::testing::ReadFileBytes;
using velquor::testing::WriteFileBytes;

const Notice kConnected{Notice::kInformation, QStringLiteral("Conectado ao Firebird com sucesso!")};

class FirebirdTestButtonTest : public FormFixture {
 protected:
  std::vector<Notice> TestFirebird(const std::string& path) {
    form_->EditBancoFirebird->setText(QString::fromStdString(path));
    return NoticesOf(form_->BtTestaFirebird);
  }
};

TEST_F(FirebirdTestButtonTest, AReachableDatabaseShowsTheSuccessBoxAtEveryPress) {
  FirebirdTestDatabase db;
  Open();
  EXPECT_EQ(TestFirebird(db.ServerPath()), std::vector<Notice>{kConnected});
  EXPECT_FALSE(form_->IBDatabase.Connected());  // let go right after the box
  EXPECT_EQ(TestFirebird(db.ServerPath()), std::vector<Notice>{kConnected});
}

TEST_F(FirebirdTestButtonTest, AFailedOpenShowsOnlyTheErrorBoxWithTheClientsText) {
  FirebirdTestDatabase db;
  const std::string missing = db.File() + ".missing";
  Open();
  EXPECT_EQ(TestFirebird(""), (std::vector<Notice>{{Notice::kError,
                                                    QStringLiteral("Database name is missing.")}}));
  const std::string refusal = "I/O error during \"open\" operation for file \"" + missing + "\"";
  EXPECT_THAT(TestFirebird("localhost:" + missing),
              ElementsAre(NoticeOf(Notice::kError, StartsWith(refusal))));
  EXPECT_FALSE(form_->IBDatabase.Connected());

  // The window is still usable: a good path after the failures connects.
  EXPECT_EQ(TestFirebird(db.ServerPath()), std::vector<Notice>{kConnected});
  // A failed test closes the connection that the good one left open.
  TestFirebird("");
  EXPECT_FALSE(form_->IBDatabase.Connected());
}

TEST_F(FirebirdTestButtonTest, LogsInWithTheLoginOfTheSettingsFile) {
  FirebirdTestDatabase db;
  WriteFileBytes(folder_.File("Velquor.INI"),
                 "[QVIntegracao]\r\nUSUARIO_FIREBIRD=TAVUN\r\nSENHA_FIREBIRD=errada\r\n");
  Open();
  EXPECT_THAT(TestFirebird(db.ServerPath()),
              ElementsAre(NoticeOf(Notice::kError,
                                   StartsWith("Your user name and password are not defined."))));
}

TEST_F(FirebirdTestButtonTest, TestsTheBoxesAsTypedWithoutTouchingTheSettingsFile) {
  FirebirdTestDatabase db;
  const std::string settings = "[QVIntegracao]\r\nFIREBIRD=/nao/existe.fdb\r\nMINUTOS=7\r\n";
  WriteFileBytes(folder_.File("Velquor.INI"), settings);
  Open();
  form_->EditTempo->findChild<QLineEdit*>()->setText(QStringLiteral("99"));
  EXPECT_EQ(TestFirebird(db.ServerPath()), std::vector<Notice>{kConnected});
  EXPECT_EQ(ReadFileBytes(folder_.File("Velquor.INI")), settings);
}

// The window run as root tests no other user's database through the embedded engine: the box
// names its owner and the window run as that user.
TEST_F(FirebirdTestButtonTest, AsRootAnotherUsersEmbeddedDatabaseIsRefusedNamingItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the database to another user";
  FirebirdTestDatabase db;
  ASSERT_EQ(chown(db.File().c_str(), 65534, static_cast<gid_t>(-1)), 0);
  Open();
  EXPECT_THAT(TestFirebird(db.File()),
              ElementsAre(NoticeOf(Notice::kError, HasSubstr("belongs to nobody: root does not open another "
                                                             "user's database through the embedded engine"))));
  EXPECT_FALSE(form_->IBDatabase.Connected());
  EXPECT_EQ(TestFirebird(db.ServerPath()), std::vector<Notice>{kConnected});  // the server opens it as its own
}

// A plain file path opens through the embedded engine, which keeps the file to the one process
// attached to it: right after the test, the service's pass (another process) must open it.
TEST_F(FirebirdTestButtonTest, APassRightAfterTheTestOpensTheSameEmbeddedFile) {
  FirebirdTestDatabase db(FirebirdTestDatabase::Maker::kEmbeddedEngine);
  ScratchFolder service;
  std::filesystem::copy_file(VELQUOR_PROGRAM, service.File("Velquor"));
  const std::string oracle = service.File("velq.db");
  {
    oracle_standin::StandinDatabase source(oracle);
    source.RunFile(VELQUOR_ORACLE_STANDIN_SCRIPTS "/interface_tables.sql");
    source.Run("CREATE USER velquor IDENTIFIED BY senha");
    source.Run("INSERT INTO tarsinel.\"INTERFACE_ORCL\" (ACAO, DADOS, TIPO, VERSAO, STATUS) "
               "VALUES ('INS', 'do painel', 'T', '1', 'A')");
  }
  WriteFileBytes(service.File("Velquor.ini"), "[QVIntegracao]\r\nORACLE=" + oracle +
                                                  "\r\nUU=velquor\r\nSS=senha\r\nFIREBIRD=" +
                                                  db.File() + "\r\n");
  Open();
  ASSERT_EQ(TestFirebird(db.File()), std::vector<Notice>{kConnected});

  const auto pass = ChildProcess::Run(service.File("Velquor"), {"/ONCE"}, {}, service.path());
  EXPECT_EQ(pass.exit_code, 0) << pass.err;
  const auto rows = db.Query("SELECT DADOS FROM TMP_INTEGRACAO");
  ASSERT_EQ(rows.size(), 1u)
      << Windows1252ToUtf8(ReadFileBytes(service.File("LogQVIntegracao.txt")));
  EXPECT_EQ(rows[0].at("DADOS"), "do painel");
}

}  // namespace
}  // namespace velquor::configurator

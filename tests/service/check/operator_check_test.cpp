#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service/check/operator_check.h"
#include "integration/firebird/firebird_client.h"
#include "integration/firebird/firebird_database.h"
#include "integration/pass/delivery_journal.h"
#include "integration/system/loaded_library.h"
#include "integration/pass/pass_lock.h"
#include "tests/integration/pass/pass_fixture.h"
#include "integration/system/file_descriptor.h"
#include "tests/service/short_period.h"
#include "tests/support/silent_peer.h"

namespace velquor {
namespace {

using testing::PassFixture;

// A working setup: the pass fixture's settings, private, with one pending row; the service's
// units are those of its own folder (none until a test writes one), not the machine's.
class WorkingSetup : public PassFixture {
 public:
  WorkingSetup() {
    chmod(Ini().c_str(), 0600);
    AddPending("INS", "d1", "T", "1");
    setenv("VELQUOR_SYSTEMD_UNIT_DIR", Units().c_str(), 1);
  }
  ~WorkingSetup() { unsetenv("VELQUOR_SYSTEMD_UNIT_DIR"); }
  std::string Units() const { return folder.File("units"); }
  std::string Ini() const { return folder.File("Velquor.ini"); }
  std::optional<PassLock> running_pass;  // held as a pass of another process holds it
  std::vector<FileDescriptor> held_files;
  // Holds an exclusive lock on a file of the folder, as a writer in another process would.
  void HoldLockOn(const std::string& name) {
    held_files.emplace_back(open(folder.File(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_EQ(flock(held_files.back().get(), LOCK_EX), 0);
  }
  void AddSetting(const std::string& line) {
    testing::WriteFileBytes(Ini(), testing::ReadFileBytes(Ini()) + line + "\r\n");
  }
  void RewriteSettings(const std::optional<std::string>& firebird, const std::string& password) {
    WriteSettings(firebird, password);
    chmod(Ini().c_str(), 0600);
  }
};

const char* VerdictName(Verdict verdict) {
  return verdict == Verdict::kOk ? "OK" : verdict == Verdict::kWarn ? "WARN" : "FAIL";
}

// All OK but the Firebird login's password, which the test server's login keeps at its default.
TEST(OperatorCheck, AWorkingSetupIsAllOkAndChangesNoData) {
  WorkingSetup setup;
  const CheckReport report = CheckSetup(setup.folder.path());
  for (const CheckLine& line : report.Lines()) {
    const Verdict expected = line.item == "SENHA_FIREBIRD" ? Verdict::kWarn : Verdict::kOk;
    EXPECT_EQ(line.verdict, expected) << line.item << ": " << line.reason;
  }
  EXPECT_FALSE(report.Failed());
  EXPECT_EQ(report.Find("settings file")->reason, setup.Ini() + ", read as ASCII");
  EXPECT_EQ(report.Find("SS")->reason, "********");
  EXPECT_EQ(report.Find("SENHA_FIREBIRD")->reason,
            "******** (default): the password everyone who has the program knows; give the login its own");
  EXPECT_EQ(report.Find("write access")->reason,
            "the program, its folder, the settings file and the Oracle client's folder: root alone can write them");
  EXPECT_EQ(report.Find("Oracle source query")->reason, "pending rows: 1");
  EXPECT_EQ(report.Find("figures file")->reason, "none: ARQUIVO_METRICAS is empty");
  EXPECT_TRUE(report.Find("Firebird server")->reason.starts_with("Firebird ")) << report.Table();
  EXPECT_EQ(report.Find("delivery proofs")->reason,
            "VELQUOR_ENTREGAS usable by TAVUN, no delivery left to settle");
  EXPECT_TRUE(report.Table().ends_with("1 WARN, 0 FAIL: the next pass can work\n")) << report.Table();

  EXPECT_EQ(setup.SourceRows(), (std::vector<std::vector<std::string>>{{"d1", "A", "<null>"}}));
  EXPECT_EQ(setup.StoredDados(), std::vector<std::string>{});
  EXPECT_EQ(setup.firebird.Query("SELECT GEN_ID(SEQ_TMP_INTEGRACAO, 0) AS N FROM RDB$DATABASE").at(0).at("N"), "0");
  struct stat st{};
  EXPECT_NE(stat(setup.folder.File("LogQVIntegracao.txt").c_str(), &st), 0) << "the check wrote the log";
}

// The proofs' table: without it (or its rights) the check fails with the pass's own refusal, and
// proofs an earlier pass left are told as waiting for the next pass.
TEST(OperatorCheck, FailsWithoutTheProofsTableAndTellsTheProofsLeftToSettle) {
  {
    WorkingSetup setup;
    setup.firebird.RunSql("REVOKE INSERT ON VELQUOR_ENTREGAS FROM USER TAVUN;\nCOMMIT;\n");
    const CheckReport report = CheckSetup(setup.folder.path());
    const CheckLine* line = report.Find("delivery proofs");
    ASSERT_NE(line, nullptr) << report.Table();
    EXPECT_EQ(line->verdict, Verdict::kFail);
    EXPECT_THAT(line->reason, ::testing::HasSubstr("the table VELQUOR_ENTREGAS is missing or TAVUN may not read, insert "
                                                   "and delete its rows; as the database's owner or SYSDBA run "
                                                   "schema/velquor_entregas.sql"));
    EXPECT_TRUE(report.Failed());
  }
  WorkingSetup setup;
  setup.firebird.Execute({"INSERT INTO VELQUOR_ENTREGAS VALUES ('AAAB', '0123456789abcdef', 7)"});
  const CheckReport report = CheckSetup(setup.folder.path());
  const CheckLine* line = report.Find("delivery proofs");
  ASSERT_NE(line, nullptr) << report.Table();
  EXPECT_EQ(line->verdict, Verdict::kWarn);
  EXPECT_EQ(line->reason, "1 deliveries stored in Firebird whose \"X\" the next pass settles");
}

// Without the right to end connections, a delivery an abandoned connection holds waits: a WARN
// naming the grant, never a statement that ends a connection by its id.
TEST(OperatorCheck, WarnsWhenTheLoginMayNotEndTheServicesAbandonedConnections) {
  WorkingSetup setup;
  EXPECT_EQ(CheckSetup(setup.folder.path()).Find("abandoned connections")->verdict, Verdict::kOk);
  setup.firebird.RunSql("REVOKE DELETE ON MON$ATTACHMENTS FROM USER TAVUN;\nCOMMIT;\n");
  const CheckReport report = CheckSetup(setup.folder.path());
  const CheckLine* line = report.Find("abandoned connections");
  ASSERT_NE(line, nullptr) << report.Table();
  EXPECT_EQ(line->verdict, Verdict::kWarn);
  EXPECT_THAT(line->reason, ::testing::HasSubstr("no permission for DELETE access to TABLE MON$ATTACHMENTS"));
  EXPECT_THAT(line->reason, ::testing::EndsWith("as SYSDBA: GRANT DELETE ON MON$ATTACHMENTS TO USER TAVUN"));
  EXPECT_FALSE(report.Failed());
}

// A delivery of an older version's journal whose connection id is there: the check says the row
// waits, and advises ending no connection by that id (it may be another program's by now).
TEST(OperatorCheck, AnOlderJournalsDeliveryWhoseConnectionIdIsThereWaitsAndNothingIsEnded) {
  WorkingSetup setup;
  firebird::FirebirdDatabase held;
  held.SetDatabaseName(setup.firebird.ServerPath());
  held.SetLogin(kDefaultFirebirdUser, kDefaultFirebirdPassword);
  held.Open();
  const std::string id = std::to_string(held.AttachmentId());
  testing::WriteFileBytes(setup.folder.File(kDeliveryJournalFileName), "A 7 AAAB 0123456789abcdef " + id + "\n");
  const CheckReport report = CheckSetup(setup.folder.path());
  const CheckLine* line = report.Find("Firebird held delivery");
  ASSERT_NE(line, nullptr) << report.Table();
  EXPECT_EQ(line->verdict, Verdict::kWarn);
  EXPECT_THAT(line->reason, ::testing::StartsWith("delivery (NRECNO 7) of the journal may still be committed"));
  EXPECT_THAT(report.Table(), ::testing::Not(::testing::HasSubstr("DELETE FROM MON$ATTACHMENTS")));
  EXPECT_TRUE(held.Connected());
}

TEST(OperatorCheck, SaysHowManyRowsWaitBeyondOnePass) {
  WorkingSetup setup;
  std::string script;
  for (int i = 0; i < 1000; ++i)
    script += std::string("INSERT INTO ") + PassFixture::kTable + " (DADOS, STATUS) VALUES ('x', 'A');";
  setup.oracle.Run(script);
  const CheckReport report = CheckSetup(setup.folder.path());
  EXPECT_EQ(report.Find("Oracle source query")->reason, "pending rows: 999 in the next pass (its most), 1001 in all");
}

// Most of the next pass's rows failed before: a refusal every pass meets again. The next pass is
// the one from where the walk stands.
TEST(OperatorCheck, WarnsWhenMostRowsOfTheNextPassFailedBefore) {
  WorkingSetup setup;
  std::string script;
  for (int i = 0; i < 1000; ++i)
    script += std::string("INSERT INTO ") + PassFixture::kTable + " (DADOS, STATUS, ERRO) VALUES ('x', 'A', '" +
              (i % 4 == 0 ? "ORA-02290: check constraint violated" : "arithmetic exception\r\n-string right truncation") +
              "');";
  for (int i = 0; i < 998; ++i) script += std::string("INSERT INTO ") + PassFixture::kTable + " (DADOS, STATUS) VALUES ('y', 'A');";
  setup.oracle.Run(script);
  CheckReport report = CheckSetup(setup.folder.path());
  const CheckLine* line = report.Find("Oracle failing rows");
  ASSERT_NE(line, nullptr) << report.Table();
  EXPECT_EQ(line->verdict, Verdict::kWarn);
  EXPECT_EQ(line->reason, "998 of the next pass's 999 rows failed before, most often (748): arithmetic exception");

  // The walk stands after the last failing row: the next pass takes the others, then d1.
  const std::string last_failing =
      setup.oracle.Query(std::string("SELECT max(rowid) FROM \"TARSINEL.INTERFACE_ORCL\" WHERE ERRO IS NOT NULL")).at(0).at(0).value();
  testing::WriteFileBytes(setup.folder.File(kDeliveryJournalFileName), "P " + last_failing + "\n");
  report = CheckSetup(setup.folder.path());
  EXPECT_EQ(report.Find("Oracle failing rows"), nullptr) << report.Table();
  EXPECT_EQ(report.Find("Oracle source query")->reason, "pending rows: 999 in the next pass (its most), 1999 in all");
}

// Each broken setting shows as its own line, with the reason.
TEST(OperatorCheck, EachBrokenSettingShowsOnItsLine) {
  struct Case {
    const char* what;
    std::function<void(WorkingSetup&)> breaks;
    std::string item;
    Verdict verdict;
    std::string reason;  // a part of the line's reason
  };
  const std::string log = "LogQVIntegracao.txt";
  const Case cases[] = {
      {"no settings file", [](WorkingSetup& s) { std::remove(s.Ini().c_str()); }, "settings file", Verdict::kFail,
       "Velquor.ini: not found; every key takes its default"},
      {"settings others may read", [](WorkingSetup& s) { chmod(s.Ini().c_str(), 0644); }, "settings file", Verdict::kWarn,
       "(mode 0644): other users may read its passwords; chmod 0600"},
      {"settings its group may read", [](WorkingSetup& s) { chmod(s.Ini().c_str(), 0640); }, "settings file",
       Verdict::kOk, "read as ASCII"},
      {"MINUTOS 0", [](WorkingSetup& s) { s.AddSetting("MINUTOS=0"); }, "MINUTOS", Verdict::kWarn,
       "0: a period of 0, so no pass will ever run"},
      {"MINUTOS wrapping", [](WorkingSetup& s) { s.AddSetting("MINUTOS=" + testing::MinutosFor(96)); }, "MINUTOS",
       Verdict::kWarn, "wraps in 32 bits to a pass every 0.096 s"},
      {"MINUTOS past the timer", [](WorkingSetup& s) { s.AddSetting("MINUTOS=40000"); }, "MINUTOS", Verdict::kWarn,
       "40000: cut to the timer's longest period, a pass every 35791 min 23.647 s"},
      {"Oracle password", [](WorkingSetup& s) { s.RewriteSettings(std::nullopt, "wrong"); }, "Oracle login",
       Verdict::kFail, "ORA-01017: invalid username/password; logon denied"},
      {"source table", [](WorkingSetup& s) { s.AddSetting("NOME_TABELA=tarsinel.NAO_HA"); }, "Oracle source query",
       Verdict::kFail, "ORA-00942"},
      {"source column", [](WorkingSetup& s) { s.AddSetting("FIELD_ERRO=NAO_HA"); }, "Oracle source query", Verdict::kFail,
       "ORA-00904"},
      // A read-only view in place of the table: the query reads it, the pass could not mark a row.
      {"status not updatable",
       [](WorkingSetup& s) {
         s.oracle.Run("CREATE VIEW \"TARSINEL.SOMENTE_LEITURA\" AS SELECT * FROM \"TARSINEL.INTERFACE_ORCL\"");
         s.AddSetting("NOME_TABELA=tarsinel.SOMENTE_LEITURA");
       },
       "Oracle status and error", Verdict::kFail, "SOMENTE_LEITURA"},
      {"no Firebird database", [](WorkingSetup& s) { s.RewriteSettings(std::string(), "senha"); }, "Firebird login",
       Verdict::kFail, "FIREBIRD is empty: no database to write into"},
      {"Firebird password", [](WorkingSetup& s) { s.AddSetting("SENHA_FIREBIRD=errada"); }, "Firebird login",
       Verdict::kFail, "Your user name and password are not defined"},
      {"no table", [](WorkingSetup& s) { s.firebird.RunSql("DROP TABLE TMP_INTEGRACAO;"); }, "TMP_INTEGRACAO",
       Verdict::kFail, "the table is missing"},
      {"a column short", [](WorkingSetup& s) { s.firebird.RunSql("ALTER TABLE TMP_INTEGRACAO DROP ERRO_INTEGRACAO;"); },
       "TMP_INTEGRACAO", Verdict::kFail, "lacks the columns ERRO_INTEGRACAO"},
      {"no insert right", [](WorkingSetup& s) { s.firebird.RunSql("REVOKE INSERT ON TMP_INTEGRACAO FROM TAVUN;"); },
       "Firebird insert right", Verdict::kFail, "no permission for INSERT access to TABLE TMP_INTEGRACAO"},
      {"read-only log",
       [&](WorkingSetup& s) {
         testing::WriteFileBytes(s.folder.File(log), "");
         chmod(s.folder.File(log).c_str(), 0444);
       },
       "activity log", Verdict::kFail, "File access denied"},
      {"log near its cap", [&](WorkingSetup& s) { testing::WriteFileBytes(s.folder.File(log), std::string(1200000, 'x')); },
       "activity log", Verdict::kWarn, "1200000 of 1280000 bytes: emptied once it holds more"},
      {"a pass running", [](WorkingSetup& s) { s.running_pass.emplace(*PassLock::TryTake(s.folder.path())); },
       "no other pass", Verdict::kWarn, "a pass is running; the database lines were skipped"},
      // Looked at through its permissions alone: a writer in the middle of a line holds up nothing.
      {"log held by its writer",
       [&](WorkingSetup& s) {
         s.HoldLockOn(log);
         s.HoldLockOn(log + ".lock");
       },
       "activity log", Verdict::kOk, "writable"},
      {"deliveries to settle",
       [](WorkingSetup& s) { testing::WriteFileBytes(s.folder.File("Velquor.entregas"), "A 1 1\nX 2 2\nA 3 3\n"); },
       "delivery journal", Verdict::kWarn, "2 unsettled deliveries an older version left in "},
      // A torn last line is no record: the next pass drops it.
      {"journal cut short",
       [](WorkingSetup& s) { testing::WriteFileBytes(s.folder.File("Velquor.entregas"), "A 1 1\nA 2"); },
       "delivery journal", Verdict::kWarn, "1 unsettled deliveries an older version left in "},
      {"journal with a line that is no record",
       [](WorkingSetup& s) { testing::WriteFileBytes(s.folder.File("Velquor.entregas"), "A 1 1\nA 2\n"); },
       "delivery journal", Verdict::kFail, "line 2 is not a delivery record"},
      {"figures beside the program", [](WorkingSetup& s) { s.AddSetting("ARQUIVO_METRICAS=velquor.prom"); },
       "figures file", Verdict::kOk, "/velquor.prom: writable"},
      {"figures in no folder", [](WorkingSetup& s) { s.AddSetting("ARQUIVO_METRICAS=/nao/ha/velquor.prom"); },
       "figures file", Verdict::kFail, "(/nao/ha: No such file or directory)"},
      {"figures a node exporter skips", [](WorkingSetup& s) { s.AddSetting("ARQUIVO_METRICAS=velquor.txt"); },
       "figures file", Verdict::kWarn, "velquor.txt: writable, but a node exporter reads only files named *.prom"},
  };
  for (const Case& c : cases) {
    WorkingSetup setup;
    c.breaks(setup);
    const CheckReport report = CheckSetup(setup.folder.path());
    const CheckLine* line = report.Find(c.item);
    ASSERT_NE(line, nullptr) << c.what << "\n" << report.Table();
    EXPECT_EQ(VerdictName(line->verdict), std::string(VerdictName(c.verdict))) << c.what << "\n" << report.Table();
    EXPECT_NE(line->reason.find(c.reason), std::string::npos) << c.what << ": " << line->reason;
    EXPECT_EQ(report.Failed(), c.verdict == Verdict::kFail) << c.what << "\n" << report.Table();
  }
}

// A check beside a running pass touches no database: with the embedded engine even a look at the
// file would break the pass.
TEST(OperatorCheck, APassRunningLeavesTheDatabasesAlone) {
  WorkingSetup setup;
  setup.running_pass.emplace(*PassLock::TryTake(setup.folder.path()));
  const CheckReport report = CheckSetup(setup.folder.path());
  ASSERT_FALSE(report.Lines().empty());
  const CheckLine& first = report.Lines().front();
  EXPECT_EQ(first.item, "no other pass");
  EXPECT_EQ(first.verdict, Verdict::kWarn);
  EXPECT_EQ(first.reason, "a pass is running; the database lines were skipped");
  for (const CheckLine& line : report.Lines()) {
    EXPECT_EQ(line.item.find("Oracle"), std::string::npos) << line.item;
    EXPECT_EQ(line.item.find("Firebird"), std::string::npos) << line.item;
    EXPECT_NE(line.item, "TMP_INTEGRACAO");
  }
  EXPECT_NE(report.Find("activity log"), nullptr) << report.Table();
  EXPECT_FALSE(report.Failed()) << report.Table();

  // A running pass adds no record: every open one is an older version's, and unsettled.
  const std::string journal = setup.folder.File(kDeliveryJournalFileName);
  const struct {
    const char* records;
    Verdict verdict;
    const char* reason;
  } cases[] = {
      {"X 1 AAAA\nP AAAA\n", Verdict::kOk, "no unsettled delivery in "},
      {"X 1 AAAA\nA 2 AAAB\n", Verdict::kWarn, "1 unsettled deliveries an older version left in "},
      {"A 1 AAAA\nX 2 AAAB\nC 3 AAAC\n", Verdict::kWarn, "2 unsettled deliveries an older version left in "},
  };
  for (const auto& c : cases) {
    testing::WriteFileBytes(journal, c.records);
    const CheckReport beside_the_pass = CheckSetup(setup.folder.path());
    const CheckLine* line = beside_the_pass.Find("delivery journal");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->verdict, c.verdict) << c.records;
    EXPECT_TRUE(line->reason.starts_with(c.reason)) << c.records << line->reason;
  }
}

// No pass starts while the check looks at the databases: the check holds the pass lock from its
// first line to its last.
TEST(OperatorCheck, HoldsThePassLockThroughout) {
  WorkingSetup setup;
  testing::SilentPeer firebird_host;
  setup.RewriteSettings(firebird_host.FirebirdPath(), "senha");
  std::optional<CheckReport> report;
  std::thread check([&] { report = CheckSetup(setup.folder.path()); });
  const bool connected = firebird_host.AwaitClient();
  EXPECT_TRUE(connected) << "the check never asked Firebird";
  EXPECT_FALSE(PassLock::TryTake(setup.folder.path())) << "a pass could start beside the check";
  firebird_host.HangUp();
  check.join();
  EXPECT_EQ(report->Find("Firebird login")->verdict, Verdict::kFail) << report->Table();
  EXPECT_TRUE(PassLock::TryTake(setup.folder.path())) << "the check kept the pass lock";
}

// The service's unit keeps the embedded database read-only: the check, run outside the sandbox,
// says so and names the unit's setting; a drop-in naming the folder in ReadWritePaths= opens it.
TEST(OperatorCheck, FailsWhenTheServicesSandboxKeepsTheDatabaseReadOnly) {
  WorkingSetup setup;
  const std::string database = std::filesystem::weakly_canonical(setup.folder.File("velquor.fdb")).string();
  setup.RewriteSettings(database, "senha");
  const std::string units = setup.Units();
  std::filesystem::create_directories(units + "/QVServicoIntegrador.service.d");
  // The package's folder, optional: this machine may lack it.
  testing::WriteFileBytes(units + "/QVServicoIntegrador.service",
                          "[Service]\nExecStart=/opt/velquor/bin/Velquor\nProtectSystem=strict\n"
                          "ReadWritePaths=-/var/opt/velquor\n");
  const CheckReport closed = CheckSetup(setup.folder.path());
  testing::WriteFileBytes(units + "/QVServicoIntegrador.service.d/database.conf",
                          "[Service]\nReadWritePaths=" + std::filesystem::path(database).parent_path().string() + "\n");
  const CheckReport open = CheckSetup(setup.folder.path());

  ASSERT_TRUE(closed.Find("service sandbox")) << closed.Table();
  EXPECT_EQ(closed.Find("service sandbox")->verdict, Verdict::kFail) << closed.Table();
  EXPECT_EQ(closed.Find("service sandbox")->reason,
            database + ": the unit's ProtectSystem=strict leaves it read-only; add its folder to ReadWritePaths= "
                       "(systemctl edit QVServicoIntegrador)");
  EXPECT_TRUE(closed.Table().ends_with(" FAIL: the next pass cannot work as set up\n")) << closed.Table();
  ASSERT_TRUE(open.Find("service sandbox")) << open.Table();
  EXPECT_EQ(open.Find("service sandbox")->verdict, Verdict::kOk) << open.Table();
  EXPECT_EQ(open.Find("service sandbox")->reason,
            "the unit lets User=root write " + database + " and its folder, and read " + setup.Ini());
}

TEST(OperatorCheck, AMissingFirebirdClientFailsItsLine) {
  if (LoadedLibraryPath("libfbclient")) GTEST_SKIP() << "this process has loaded the client already";
  firebird::UseClientLibrary("libfbclient-nao-ha.so.2");
  WorkingSetup setup;
  const CheckReport report = CheckSetup(setup.folder.path());
  firebird::UseClientLibrary("libfbclient.so.2");
  const CheckLine* line = report.Find("Firebird client library");
  ASSERT_NE(line, nullptr) << report.Table();
  EXPECT_EQ(line->verdict, Verdict::kFail);
  EXPECT_NE(line->reason.find("libfbclient-nao-ha.so.2"), std::string::npos) << line->reason;
}

}  // namespace
}  // namespace velquor

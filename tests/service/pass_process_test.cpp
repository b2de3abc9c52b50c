#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "integration/text_encoding.h"
#include "testing/oracle-standin/standin_database.h"
#include "tests/service/child_process.h"
#include "tests/service/notify_peer.h"
#include "tests/service/short_period.h"
#include "tests/support/firebird_test_database.h"
#include "tests/support/scratch_folder.h"

namespace velquor {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::NotifyPeer;
using testing::ReadFileBytes;

constexpr const char* kTable = "tarsinel.\"INTERFACE_ORCL\"";

// The program in a scratch folder with real passes: a stand-in Oracle database and a fresh
// Firebird database on the test server, and a period of a third of a second.
class ProgramPasses : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(dir_.path().c_str(), 0755);
    std::filesystem::copy_file(VELQUOR_PROGRAM, program_);
    oracle_.RunFile(std::string(VELQUOR_SOURCE_DIR) + "/testing/oracle-standin/interface_tables.sql");
    oracle_.Run("CREATE USER velquor IDENTIFIED BY senha");
    WriteSettings(firebird_.ServerPath());
  }

  void WriteSettings(const std::string& firebird) {
    testing::WriteFileBytes(dir_.File("Velquor.ini"), "[QVIntegracao]\r\nORACLE=" + oracle_file_ +
                                                          "\r\nUU=velquor\r\nSS=senha\r\nFIREBIRD=" + firebird +
                                                          "\r\nMINUTOS=" + testing::MinutosFor(320) + "\r\n");
  }
  void AddPending(const std::string& prefix, int count) {
    std::string script;
    for (int i = 0; i < count; ++i) {
      script += std::string("INSERT INTO ") + kTable + " (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('I', '" +
                prefix + std::to_string(i) + "', 'T', '1', 'A');\n";
    }
    oracle_.Run(script);
  }
  ChildProcess::Options Environment(const std::string& notify_socket) const {
    return {{{"NOTIFY_SOCKET", notify_socket}}, std::nullopt};
  }
  std::unique_ptr<ChildProcess> StartService(NotifyPeer& peer) {
    auto service = std::make_unique<ChildProcess>(program_, std::vector<std::string>{}, Environment(peer.path()),
                                                  dir_.path());
    return service;
  }
  std::string Log() const { return Windows1252ToUtf8(ReadFileBytes(dir_.File("LogQVIntegracao.txt"))); }
  // Waits until the log holds text; false after a minute.
  bool WaitForLog(const std::string& text) const {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::filesystem::exists(dir_.File("LogQVIntegracao.txt")) && Log().find(text) != std::string::npos) {
        return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // Every source row delivered once: marked "X" without an error, and stored exactly once.
  void ExpectEveryRowDeliveredOnce(const std::string& context) {
    std::multiset<std::string> expected;
    for (const auto& row : oracle_.Query(std::string("SELECT DADOS, STATUS, ERRO FROM ") + kTable)) {
      EXPECT_EQ(row[1].value_or("<null>"), "X") << context << " " << row[0].value_or("");
      EXPECT_FALSE(row[2]) << context << " " << row[0].value_or("") << ": " << *row[2];
      expected.insert(row[0].value_or(""));
    }
    std::multiset<std::string> stored;
    for (const auto& row : firebird_.Query("SELECT DADOS FROM TMP_INTEGRACAO")) {
      stored.insert(row.at("DADOS").value_or(""));
    }
    EXPECT_EQ(stored, expected) << context;
  }

  testing::ScratchFolder dir_;
  const std::string program_ = dir_.File("Velquor");
  const std::string oracle_file_ = dir_.File("oracle.db");
  oracle_standin::StandinDatabase oracle_{oracle_file_};
  testing::FirebirdTestDatabase firebird_;
};

TEST_F(ProgramPasses, AStopDuringAPassLetsItCompleteAndTheProgramEndsNormally) {
  for (int round = 0; round < 20; ++round) {
    const int signal = round % 2 ? SIGINT : SIGTERM;
    const std::string context = "round " + std::to_string(round) + ", signal " + std::to_string(signal);
    AddPending("linha " + std::to_string(round) + "-", 30);
    std::filesystem::remove(dir_.File("LogQVIntegracao.txt"));
    NotifyPeer peer(dir_.File("notify.sock"));
    const auto service = StartService(peer);
    ASSERT_TRUE(WaitForLog("Importando 2.0:")) << context << "\n" << Log();
    service->Signal(signal);
    const ChildProcess::Result result = service->Wait();
    EXPECT_EQ(result.exit_code, 0) << context << "\n" << result.err;
    const std::string log = Log();
    EXPECT_EQ(log.find(" Erro"), std::string::npos) << context << "\n" << log;
    EXPECT_NE(log.find(" Processo Encerrado "), std::string::npos) << context << "\n" << log;
    ExpectEveryRowDeliveredOnce(context);
    if (HasFailure()) break;
  }
}

TEST_F(ProgramPasses, AnIdleStopAfterPassesEndsNormallyWithTheServerAndTheEmbeddedEngine) {
  for (const std::string& database : {firebird_.ServerPath(), firebird_.File()}) {
    WriteSettings(database);
    for (int round = 0; round < 5; ++round) {
      const std::string context = database + ", round " + std::to_string(round);
      AddPending(context + " ", 2);
      std::filesystem::remove(dir_.File("LogQVIntegracao.txt"));
      NotifyPeer peer(dir_.File("notify.sock"));
      const auto service = StartService(peer);
      ASSERT_TRUE(WaitForLog(" Processo Encerrado ")) << context << "\n" << Log();
      service->Signal(round % 2 ? SIGINT : SIGTERM);
      const ChildProcess::Result result = service->Wait();
      EXPECT_EQ(result.exit_code, 0) << context << "\n" << result.err;
    }
  }
  ExpectEveryRowDeliveredOnce("after the stops");
}

TEST_F(ProgramPasses, TwoPassesStartedTogetherDeliverEveryRowOnce) {
  AddPending("linha ", 300);
  ChildProcess first(program_, {"/ONCE"}, Environment(""), dir_.File("first-"));
  ChildProcess second(program_, {"/ONCE"}, Environment(""), dir_.File("second-"));
  const ChildProcess::Result results[] = {first.Wait(), second.Wait()};
  ExpectEveryRowDeliveredOnce("two passes");
  if (HasFailure()) ADD_FAILURE() << Log();
  // One of them ran the pass; the other found it running, unless it came after its end.
  for (const ChildProcess::Result& result : results) {
    if (result.exit_code != 0) {
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(result.err, "Integração de outro processo em andamento\n");
    }
  }
  EXPECT_NE(Log().find(" Processo Encerrado "), std::string::npos);
}

// Killed at random moments of 999-row passes, the next pass settles what the kill left open.
TEST_F(ProgramPasses, AKillAtAnyMomentOfAPassLeavesNoRowStoredTwiceNorLost) {
  // The program is killed, not the server: the server's flushing of its database plays no part,
  // and without it the rounds take a fraction of the time.
  const char* password = std::getenv("VELQUOR_FB_SYSDBA_PASSWORD");
  ASSERT_EQ(std::system(("gfix -user SYSDBA -password " + std::string(password ? password : "masterkey") +
                         " -write async " + firebird_.ServerPath())
                            .c_str()),
            0);
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 20; ++round) {
    AddPending("r" + std::to_string(round) + "-", 999);
    std::filesystem::remove(dir_.File("LogQVIntegracao.txt"));
    // The kill comes after a random number of row steps have begun, a random few hundred
    // microseconds into the next: at the insert, the record, the commit or the mark.
    const int rows_begun = std::uniform_int_distribution<int>(0, 999)(random);
    const auto within = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random));
    const std::string context = "round " + std::to_string(round) + ", killed after " + std::to_string(rows_begun) +
                                " rows and " + std::to_string(within.count()) + " us";
    {
      ChildProcess pass(program_, {"/ONCE"}, Environment(""), dir_.File("killed-"));
      const auto deadline = std::chrono::steady_clock::now() + 120s;
      while (std::chrono::steady_clock::now() < deadline && rows_begun > 0) {
        const std::string log = std::filesystem::exists(dir_.File("LogQVIntegracao.txt")) ? Log() : "";
        int begun = 0;
        for (size_t at = log.find("Importando 2.0:"); at != std::string::npos; at = log.find("Importando 2.0:", at + 1))
          ++begun;
        if (begun >= rows_begun || log.find(" Processo Encerrado ") != std::string::npos) break;
        std::this_thread::sleep_for(1ms);
      }
      std::this_thread::sleep_for(within);
      pass.Signal(SIGKILL);
      pass.Wait();
    }
    const ChildProcess::Result after = ChildProcess::Run(program_, {"/ONCE"}, Environment(""), dir_.File("after-"));
    ASSERT_EQ(after.exit_code, 0) << context << "\n" << after.err << Log();
    ExpectEveryRowDeliveredOnce(context);
    EXPECT_EQ(ReadFileBytes(dir_.File("Velquor.entregas")), "") << context;
    if (HasFailure()) {
      ADD_FAILURE() << Log();
      break;
    }
  }
}

}  // namespace
}  // namespace velquor

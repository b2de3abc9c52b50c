#include "tests/service/program_in_folder.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "integration/text_encoding.h"
#include "tests/service/short_period.h"

namespace velquor::testing {

using namespace std::chrono_literals;

ProgramInFolder::ProgramInFolder() {
  chmod(dir_.path().c_str(), 0755);
  std::filesystem::copy_file(VELQUOR_PROGRAM, program_);
  oracle_.RunFile(std::string(VELQUOR_SOURCE_DIR) + "/testing/oracle-standin/interface_tables.sql");
  oracle_.Run("CREATE USER velquor IDENTIFIED BY senha");
  WriteSettings(firebird_.ServerPath());
}

void ProgramInFolder::WriteSettings(const std::string& firebird) {
  WriteFileBytes(dir_.File("Velquor.ini"), "[QVIntegracao]\r\nORACLE=" + oracle_file_ +
                                               "\r\nUU=velquor\r\nSS=senha\r\nFIREBIRD=" + firebird +
                                               "\r\nMINUTOS=" + MinutosFor(320) + "\r\n");
}

void ProgramInFolder::AddPending(const std::string& prefix, int count) {
  std::string script;
  for (int i = 0; i < count; ++i) {
    script += std::string("INSERT INTO ") + kTable + " (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('I', '" + prefix +
              std::to_string(i) + "', 'T', '1', 'A');\n";
  }
  oracle_.Run(script);
}

ChildProcess::Options ProgramInFolder::Environment(const std::string& notify_socket) const {
  return {{{"NOTIFY_SOCKET", notify_socket}, {"VELQUOR_STANDIN_NO_SYNC", "1"}}, std::nullopt};
}

std::string ProgramInFolder::Log() const { return Windows1252ToUtf8(ReadFileBytes(LogPath())); }

bool ProgramInFolder::WaitForLog(const std::string& text) const {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::filesystem::exists(LogPath()) && Log().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

void ProgramInFolder::ExpectEveryRowDeliveredOnceInto(const std::vector<const FirebirdTestDatabase*>& databases,
                                                      const std::string& context, EarlierErrors errors) {
  std::multiset<std::string> expected;
  for (const auto& row : oracle_.Query(std::string("SELECT DADOS, STATUS, ERRO FROM ") + kTable)) {
    EXPECT_EQ(row[1].value_or("<null>"), "X") << context << " " << row[0].value_or("");
    if (errors == EarlierErrors::kNone) {
      EXPECT_FALSE(row[2]) << context << " " << row[0].value_or("") << ": " << *row[2];
    }
    expected.insert(row[0].value_or(""));
  }
  std::multiset<std::string> stored;
  for (const FirebirdTestDatabase* database : databases) {
    for (const auto& row : database->Query("SELECT DADOS FROM TMP_INTEGRACAO")) stored.insert(row.at("DADOS").value_or(""));
  }
  EXPECT_EQ(stored, expected) << context;
}

}  // namespace velquor::testing

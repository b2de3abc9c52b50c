#include "tests/integration/pass/pass_fixture.h"

#include <ctime>

#include "integration/text_encoding.h"

namespace velquor::testing {
namespace {

TimePoint FixedStart() {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 13;
  tm.tm_min = 45;
  tm.tm_sec = 7;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

std::string SqlText(const std::optional<std::string>& value) {
  if (!value) return "NULL";
  std::string quoted = "'";
  for (char c : *value) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

PassFixture::PassFixture(const DatabaseTimeLimits& limits)
    : oracle_file(folder.File("oracle.db")),
      oracle(oracle_file),
      clock(FixedStart()),
      pass(folder.path(), clock, limits) {
  oracle.RunFile(std::string(VELQUOR_SOURCE_DIR) + "/testing/oracle-standin/interface_tables.sql");
  oracle.Run("CREATE USER velquor IDENTIFIED BY senha");
  WriteSettings();
}

void PassFixture::WriteSettings(const std::optional<std::string>& firebird,
                                const std::string& password) {
  WriteFileBytes(folder.File("Velquor.ini"),
                 "[QVIntegracao]\r\n"
                 "ORACLE=" + oracle_file + "\r\n"
                 "UU=velquor\r\n"
                 "SS=" + password + "\r\n"
                 "FIREBIRD=" + firebird.value_or(this->firebird.ServerPath()) + "\r\n");
}

void PassFixture::AddPending(std::optional<std::string> acao, std::optional<std::string> dados,
                             std::optional<std::string> tipo, std::optional<std::string> versao) {
  oracle.Run(std::string("INSERT INTO ") + kTable +
             " (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES (" + SqlText(acao) + ", " +
             SqlText(dados) + ", " + SqlText(tipo) + ", " + SqlText(versao) + ", 'A')");
}

std::string PassFixture::LogText() const {
  return Windows1252ToUtf8(ReadFileBytes(folder.File("LogQVIntegracao.txt")));
}

std::vector<std::string> PassFixture::LogLines() const {
  const std::string text = LogText();
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

std::vector<std::vector<std::string>> PassFixture::SourceRows() {
  std::vector<std::vector<std::string>> rows;
  for (const auto& row :
       oracle.Query(std::string("SELECT DADOS, STATUS, ERRO FROM ") + kTable + " ORDER BY ROWID")) {
    std::vector<std::string> texts;
    for (const auto& cell : row) texts.push_back(cell.value_or("<null>"));
    rows.push_back(texts);
  }
  return rows;
}

std::vector<std::string> PassFixture::StoredDados() const {
  std::vector<std::string> dados;
  for (const auto& row : firebird.Query("SELECT DADOS FROM TMP_INTEGRACAO ORDER BY NRECNO"))
    dados.push_back(row.at("DADOS").value_or("<null>"));
  return dados;
}

std::string PassFixture::Proofs() const {
  std::string text;
  for (const auto& row :
       firebird.Query("SELECT ROWID_ORIGEM, IMPRESSAO, NRECNO FROM VELQUOR_ENTREGAS ORDER BY ROWID_ORIGEM")) {
    text += row.at("ROWID_ORIGEM").value_or("") + " " + row.at("IMPRESSAO").value_or("") + " " +
            row.at("NRECNO").value_or("") + "\n";
  }
  return text;
}

}  // namespace velquor::testing

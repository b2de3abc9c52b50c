#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/integration/pass/pass_fixture.h"

namespace velquor {
namespace {

using Lines = std::vector<std::string>;

class ControlCharacters : public ::testing::Test, public testing::PassFixture {
 protected:
  // The log's raw bytes, split at the log's own CR LF.
  std::vector<std::string> RawLogLines() const {
    const std::string bytes = testing::ReadFileBytes(folder.File("LogQVIntegracao.txt"));
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(bytes.substr(start, end - start));
    EXPECT_EQ(start, bytes.size()) << "the log ends inside a line";
    return lines;
  }

  static bool HoldsAControlByte(const std::string& line) {
    return std::any_of(line.begin(), line.end(), [](char c) {
      const auto b = static_cast<unsigned char>(c);
      return b < 0x20 || b == 0x7f;
    });
  }
};

// What the rows hold and what Firebird says of them reaches the log with its control characters
// escaped: each step is one line of the log, whatever the values.
TEST_F(ControlCharacters, ValuesAndErrorTextsReachTheLogEscapedEachStepOnOneLine) {
  // Firebird refuses a row with a text that repeats its VERSAO, as a trigger's message may.
  firebird.RunSql(
      "CREATE EXCEPTION E_RECUSADA 'recusada';\n"
      "SET TERM ^;\n"
      "CREATE TRIGGER RECUSA FOR TMP_INTEGRACAO BEFORE INSERT POSITION 1 AS BEGIN\n"
      "  IF (NEW.DADOS = 'recusar') THEN EXCEPTION E_RECUSADA 'recusada: ' || NEW.VERSAO;\n"
      "END^\n"
      "SET TERM ;^\n"
      "GRANT USAGE ON EXCEPTION E_RECUSADA TO TRIGGER RECUSA;\n"
      "COMMIT;\n");
  struct Case {
    const char* what;
    std::string versao;
    std::string shown;
    std::string shown_by_firebird;  // the text after its trip through ISO8859_1
  };
  const Case cases[] = {
      {"CR", "1\r2", "1\\r2", "1\\r2"},
      {"LF", "1\n2", "1\\n2", "1\\n2"},
      {"CR LF", "1\r\n2", "1\\r\\n2", "1\\r\\n2"},
      {"ESC", "\x1b[2J", "\\x1b[2J", "\\x1b[2J"},
      {"BEL", "1\a", "1\\x07", "1\\x07"},
      {"DEL", "1\x7f", "1\\x7f", "1\\x7f"},
      {"C1 CSI", "\xc2\x9b" "2J", "\\xc2\\x9b2J", "\\xc2\\x9b2J"},
      {"an accented letter", "versão", "versão", "versão"},
      {"invalid UTF-8", "1\xff", "1\\xff", "1?"},
  };
  for (const Case& c : cases) {
    AddPending("I\nS", "entregar", "T", c.versao);
    AddPending("INS", "recusar", "T", c.versao);
  }
  pass.IntegrarRegistros();

  for (const std::string& line : RawLogLines()) EXPECT_FALSE(HoldsAControlByte(line)) << line;
  const Lines lines = LogLines();
  const auto rows = SourceRows();
  ASSERT_EQ(rows.size(), 2 * std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rows[2 * i][1], "X");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Importando 2.0: I\\nS - " + c.shown + " : " + Dt()), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Importando 2.0: INS - " + c.shown + " : " + Dt()), 1);
    // The row's error column keeps the message as Firebird gave it; the log shows it escaped.
    const std::string& error = rows[2 * i + 1][2];
    EXPECT_EQ(rows[2 * i + 1][1], "A");
    EXPECT_NE(error.find("\n-recusada: "), std::string::npos) << error;
    const auto l8 = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.starts_with(" Erro ") && line.find("\\n-recusada: " + c.shown_by_firebird + "\\n") != std::string::npos;
    });
    EXPECT_NE(l8, lines.end());
  }
}

// The line of a failed opening keeps its own form (the message, a lone CR, the query's lines):
// only the message is escaped.
TEST_F(ControlCharacters, TheConnectionErrorLineEscapesItsMessageAndKeepsItsForm) {
  pass.IntegrarRegistros();  // leaves the query's text behind
  testing::WriteFileBytes(folder.File("LogQVIntegracao.txt"), "");
  WriteSettings(firebird.ServerPath() + "\x1b[2J.nao-ha");
  pass.IntegrarRegistros();
  ASSERT_TRUE(pass.UltimaPassagem().connection_error);
  const std::string& message = *pass.UltimaPassagem().connection_error;
  ASSERT_NE(message.find("\x1b[2J.nao-ha"), std::string::npos) << message;
  ASSERT_NE(message.find('\n'), std::string::npos) << message;
  std::string shown = message;
  for (size_t at; (at = shown.find('\n')) != std::string::npos;) shown.replace(at, 1, "\\n");
  shown.replace(shown.find('\x1b'), 1, "\\x1b");
  // The statement ends in its own line end, so the line spans several lines and an empty one.
  EXPECT_EQ(LogText(), IniLine() + "\r\n Iniciado 2.1 integracao " + Dt() + "\r\n Oracle Aberto " + Dt() +
                           "\r\n Erro conexão " + Dt() + " = " + shown + "\r" + pass.SQL_ORACLE +
                           "\r\n\r\n Nr de Registros para Importar: 0\r\n Processo Encerrado " + Dt() + "\r\n");
}

}  // namespace
}  // namespace velquor

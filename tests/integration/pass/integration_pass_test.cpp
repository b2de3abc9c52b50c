#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "integration/control_escapes.h"
#include "integration/errors.h"
#include "integration/pass/delivery_journal.h"
#include "tests/integration/pass/pass_fixture.h"
#include "tests/support/error_text.h"
#include "tests/support/silent_peer.h"

namespace velquor {
namespace {

using std::chrono::milliseconds;
using Lines = std::vector<std::string>;

const std::string kClosed = "FB_TMP_INTEGRACAO: Cannot perform this operation on a closed dataset";

// Clock readings of a pass: L1, L2, L3 and the loop start are readings 1 to 4; each row then
// reads L6, the step start, DATA, HORA, the slowness check, L9, the step start and the check.
constexpr int kRowReadings = 8;
int Reading(int row, int within_row) { return 4 + (row - 1) * kRowReadings + within_row; }
constexpr int kDataReading = 3;
constexpr int kFirebirdCheck = 5;
constexpr int kL9 = 6;
constexpr int kOracleCheck = 8;

class Pass : public ::testing::Test, public testing::PassFixture {
 protected:
  std::string L6(const std::string& acao, const std::string& versao) const {
    return "Importando 2.0: " + acao + " - " + versao + " : " + Dt();
  }
  // The log as it should read: each line followed by the log's own CR LF.
  static std::string Joined(const Lines& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
  }
};

TEST_F(Pass, NoPendingRowsOpensBothAndClosesBoth) {
  pass.IntegrarRegistros();
  EXPECT_EQ(LogLines(), (Lines{IniLine(), " Iniciado 2.1 integracao " + Dt(),
                               " Oracle Aberto " + Dt(), " Firebird Aberto " + Dt(),
                               " Nr de Registros para Importar: 0", " Processo Encerrado " + Dt()}));
}

TEST_F(Pass, OracleFailureSkipsFirebirdAndLogsTheQueryTheLastPassLeft) {
  AddPending("INS", "d1", "T", "1");
  WriteSettings("localhost:/no/such/database.fdb", "wrong");
  pass.IntegrarRegistros();
  const std::string refused = "ORA-01017: invalid username/password; logon denied";
  // First pass of the process: the query holds no text yet, so the line ends with a lone CR.
  EXPECT_EQ(LogLines(), (Lines{IniLine(), " Iniciado 2.1 integracao " + Dt(),
                               " Erro conexão " + Dt() + " = " + refused + "\r",
                               " Nr de Registros para Importar: 0", " Processo Encerrado " + Dt()}));

  WriteSettings();
  pass.IntegrarRegistros();  // delivers the row and leaves the query's text behind
  testing::WriteFileBytes(folder.File("LogQVIntegracao.txt"), "");
  WriteSettings(std::nullopt, "wrong");
  pass.IntegrarRegistros();
  // The statement ends in its own line end, so the line spans several lines and an empty one.
  EXPECT_EQ(LogText(), Joined({IniLine(), " Iniciado 2.1 integracao " + Dt(),
                               " Erro conexão " + Dt() + " = " + refused + "\r" + pass.SQL_ORACLE +
                                   "\r\n",
                               " Nr de Registros para Importar: 0", " Processo Encerrado " + Dt()}));
  EXPECT_EQ(StoredDados(), Lines{"d1"});
}

TEST_F(Pass, EmptyFirebirdPathFailsEveryRowWithTheClosedTableText) {
  AddPending("INS", "d1", "T", "1");
  AddPending("UPD", "d2", "T", "2");
  WriteSettings("");
  pass.IntegrarRegistros();
  EXPECT_EQ(LogText(),
            Joined({IniLine(), " Iniciado 2.1 integracao " + Dt(), " Oracle Aberto " + Dt(),
                    " Erro conexão " + Dt() + " = Database name is missing\r" + pass.SQL_ORACLE +
                        "\r\n",
                    " Nr de Registros para Importar: 2", L6("INS", "1"), " Erro " + kClosed,
                    L6("UPD", "2"), " Erro " + kClosed, " Processo Encerrado " + Dt()}));
  EXPECT_EQ(SourceRows(), (std::vector<Lines>{{"d1", "A", kClosed}, {"d2", "A", kClosed}}));
}

TEST_F(Pass, RefusedRowStaysPendingWhileItsNeighboursAreDelivered) {
  AddPending("INS", "first", "T", "1");
  AddPending("INS", std::string(501, 'x'), "T", "2");
  AddPending("INS", "third", "T", "3");
  pass.IntegrarRegistros();
  const auto rows = SourceRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (Lines{"first", "X", "<null>"}));
  EXPECT_EQ(rows[2], (Lines{"third", "X", "<null>"}));
  EXPECT_EQ(rows[1][1], "A");
  EXPECT_NE(rows[1][2].find("string right truncation"), std::string::npos) << rows[1][2];
  EXPECT_EQ(StoredDados(), (Lines{"first", "third"}));
  // The message spans several lines: the row gets it whole, the log on its one line.
  EXPECT_NE(rows[1][2].find('\n'), std::string::npos) << rows[1][2];
  EXPECT_NE(LogText().find(" Erro " + EscapeControls(rows[1][2]) + "\r\n"), std::string::npos) << LogText();
}

// A VARCHAR2(32767) of accented text in a single-byte database is longer, once in UTF-8, than
// the 32 768 bytes the client reads of a value: such a row fails alone, wherever it lies in its
// fetch block, and every other row is delivered.
TEST_F(Pass, AValueTooLongToReadFailsItsRowAlone) {
  oracle.Run(std::string("DROP TABLE ") + kTable + ";"
             "ALTER DATABASE CHARACTER SET WE8ISO8859P1;"
             "CREATE TABLE " + kTable + " (ACAO VARCHAR2(3), DADOS VARCHAR2(32767), DT_H_GRAV DATE, "
             "ERRO VARCHAR2(4000), HORA VARCHAR2(8), TIPO VARCHAR2(50), VERSAO VARCHAR2(10), STATUS CHAR(1))");
  std::string long_text;
  for (int i = 0; i < 20000; ++i) long_text += "ã";
  AddPending("INS", "first", "T", "1");
  AddPending("INS", long_text, "T", "2");
  AddPending("INS", "third", "T", "3");
  AddPending("INS", long_text, "T", "4");
  pass.IntegrarRegistros();
  const auto rows = SourceRows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (Lines{"first", "X", "<null>"}));
  EXPECT_EQ(rows[2], (Lines{"third", "X", "<null>"}));
  for (const size_t bad : {1u, 3u}) {
    EXPECT_EQ(rows[bad][1], "A") << bad;
    EXPECT_NE(rows[bad][2].find("DADOS"), std::string::npos) << rows[bad][2];
    EXPECT_NE(LogText().find(" Erro " + rows[bad][2] + "\r\n"), std::string::npos) << LogText();
  }
  EXPECT_EQ(StoredDados(), (Lines{"first", "third"}));
  EXPECT_EQ(pass.UltimaPassagem().delivered, 2);
  EXPECT_EQ(pass.UltimaPassagem().failed, 2);
}

// A peer that stops answering ends the pass within the time limits, its error going where any
// other database error goes. The limits here are short; what a healthy peer would need is no
// concern of these peers.
TEST(PassTimeLimits, APeerThatStopsAnsweringEndsThePass) {
  using std::chrono::steady_clock;
  const DatabaseTimeLimits limits{std::chrono::seconds(2), std::chrono::seconds(2)};
  const auto generous = std::chrono::seconds(60);
  {
    // A Firebird server that accepts the connection and never answers: the attach fails, and
    // every row gets the closed table's text, as with any other failed attach.
    testing::SilentPeer silent;
    testing::PassFixture f(limits);
    f.AddPending("INS", "d1", "T", "1");
    f.WriteSettings(silent.FirebirdPath());
    const auto start = steady_clock::now();
    f.pass.IntegrarRegistros();
    EXPECT_LT(steady_clock::now() - start, generous);
    ASSERT_TRUE(f.pass.UltimaPassagem().connection_error);
    EXPECT_NE(f.LogText().find(" Erro conexão " + f.Dt() + " = " +
                               EscapeControls(*f.pass.UltimaPassagem().connection_error) + "\r"),
              std::string::npos)
        << f.LogText();
    EXPECT_EQ(f.SourceRows(), (std::vector<Lines>{{"d1", "A", kClosed}}));
  }
  {
    // Another Oracle session holds the rows locked: marking the first row waits for the call
    // limit, fails with the client's text, and the pass ends (the row stays pending).
    testing::PassFixture f(limits);
    f.AddPending("INS", "d1", "T", "1");
    f.AddPending("INS", "d2", "T", "2");
    f.oracle.HoldLock();
    const auto start = steady_clock::now();
    EXPECT_EQ(testing::ErrorText([&] { f.pass.IntegrarRegistros(); }), "ORA-03156: OCI call timed out");
    EXPECT_LT(steady_clock::now() - start, generous);
    f.oracle.ReleaseLock();
    EXPECT_EQ(f.LogLines().back(), " Processo Encerrado " + f.Dt());
    EXPECT_EQ(f.SourceRows(), (std::vector<Lines>{{"d1", "A", "<null>"}, {"d2", "A", "<null>"}}));
  }
}

TEST_F(Pass, AtMost999RowsAPass) {
  std::string script;
  for (int i = 0; i < 1200; ++i)
    script += std::string("INSERT INTO ") + kTable +
              " (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('INS', 'd" + std::to_string(i) +
              "', 'T', '1', 'A');\n";
  oracle.Run(script);  // one transaction, not 1 200
  pass.IntegrarRegistros();
  const Lines lines = LogLines();
  EXPECT_EQ(lines[4], " Nr de Registros para Importar: 999");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("Importando 2.0: "); }),
            999);
  EXPECT_EQ(StoredDados().size(), 999u);
  int pending = 0;
  for (const auto& row : SourceRows()) pending += row[1] == "A";
  EXPECT_EQ(pending, 201);
}

// Rows that keep failing at the head of the table hold no other row back: each pass goes on after
// the last row the previous one reached, round to the first, so every pending row is tried within
// ceil(pending / 999) passes, rows added or marked elsewhere meanwhile included.
TEST_F(Pass, FailingRowsAtTheHeadHoldNoRowBackAndEveryPendingRowGetsItsTurn) {
  const auto insert = [&](const std::string& dados, const std::string& versao, int n) {
    std::string script;
    for (int i = 1; i <= n; ++i)
      script += std::string("INSERT INTO ") + kTable + " (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('INS', '" +
                dados + "', 'T', '" + versao + std::to_string(i) + "', 'A');\n";
    oracle.Run(script);
  };
  const std::string too_long(501, 'x');
  insert(too_long, "falha", 1000);
  insert("bom", "bom", 20);
  pass.IntegrarRegistros();
  EXPECT_TRUE(StoredDados().empty());
  // Meanwhile another process marks the last failing row, which this pass did not reach, and new
  // rows come.
  oracle.Run(std::string("UPDATE ") + kTable + " SET STATUS = 'X' WHERE VERSAO = 'falha1000'");
  insert(too_long, "nova", 5);
  pass.IntegrarRegistros();

  EXPECT_EQ(StoredDados(), Lines(20, "bom"));
  int failing = 0;
  for (const auto& row : oracle.Query(std::string("SELECT VERSAO, STATUS, ERRO FROM ") + kTable)) {
    const std::string versao = row[0].value_or("");
    if (versao.starts_with("bom")) {
      EXPECT_EQ(row[1], "X") << versao;
    } else if (versao == "falha1000") {
      EXPECT_EQ(row[2], std::nullopt) << "a row marked elsewhere was tried";
    } else {
      ++failing;
      EXPECT_EQ(row[1], "A") << versao;
      EXPECT_NE(row[2].value_or("").find("string right truncation"), std::string::npos) << versao << " never tried";
    }
  }
  EXPECT_EQ(failing, 1004);
  // The second pass went on round to the first rows: 25 after where the first ended, 974 from the
  // first, so the third begins with falha975.
  testing::WriteFileBytes(folder.File("LogQVIntegracao.txt"), "");
  pass.IntegrarRegistros();
  EXPECT_TRUE(LogLines().at(5).starts_with("Importando 2.0: INS - falha975 : ")) << LogLines().at(5);
}

// Each step of the opening tells that the pass moves: the Oracle logon and each block fetched,
// each Firebird call of the attach and the table's opening, each settled record. A host then
// tells a slow opening (each step under its own limit) from a stuck one.
TEST_F(Pass, TheOpeningTellsEachOfItsStepsAsTheMoveOfThePass) {
  for (int i = 0; i < 120; ++i) AddPending("INS", "d" + std::to_string(i), "T", "1");  // three blocks
  pass.IntegrarRegistros();  // one more pass, whose opening settles the record of the row it finds open
  const std::string rowid = oracle.Query(std::string("SELECT rowid FROM \"TARSINEL.INTERFACE_ORCL\" LIMIT 1")).at(0).at(0).value();
  oracle.Run(std::string("UPDATE ") + kTable + " SET STATUS = 'A'");
  testing::WriteFileBytes(folder.File(kDeliveryJournalFileName), "A 1 " + rowid + "\n");
  testing::WriteFileBytes(folder.File("LogQVIntegracao.txt"), "");
  std::vector<size_t> moved_at_line;  // the log's line count at each move
  pass.on_moved = [&] { moved_at_line.push_back(LogLines().size()); };
  pass.IntegrarRegistros();
  const Lines lines = LogLines();
  const auto line_of = [&](const std::string& start) {
    return static_cast<size_t>(std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
                                 return l.starts_with(start);
                               }) - lines.begin());
  };
  const auto moves_between = [&](size_t from, size_t to) {
    return std::count_if(moved_at_line.begin(), moved_at_line.end(), [&](size_t n) { return n > from && n <= to; });
  };
  const size_t begun = line_of(" Iniciado "), oracle_open = line_of(" Oracle Aberto "),
               firebird_open = line_of(" Firebird Aberto "), selected = line_of(" Nr de Registros ");
  ASSERT_LT(selected, lines.size());
  EXPECT_GE(moves_between(begun, oracle_open), 2) << "the logon and the first block";
  EXPECT_GE(moves_between(oracle_open, firebird_open), 4) << "the attach, the transaction and the prepares";
  EXPECT_GE(moves_between(firebird_open, selected), 3) << "the settled record and the blocks left";
}

TEST(PassSlowness, LinesOnlyAfterMoreThanAMinute) {
  struct Case {
    int reading;
    int ms;
    std::string line;  // expected slowness line, empty for none
  };
  const Case cases[] = {
      {kDataReading, 60000, ""},
      {kDataReading, 60001, "Lento mais de um minuto : dados"},
      {kOracleCheck, 60000, ""},
      {kOracleCheck, 60001, "Gravou no oracle mais de um minuto : dados"},
  };
  for (const auto& c : cases) {
    testing::PassFixture f;
    f.AddPending("INS", "dados", "T", "1");
    f.clock.JumpAtReading(Reading(1, c.reading), milliseconds(c.ms));
    f.pass.IntegrarRegistros();
    const Lines lines = f.LogLines();
    const bool slow_firebird = std::count(lines.begin(), lines.end(), "Lento mais de um minuto : dados");
    const bool slow_oracle =
        std::count(lines.begin(), lines.end(), "Gravou no oracle mais de um minuto : dados");
    EXPECT_EQ(slow_firebird, c.line.starts_with("Lento")) << c.reading << " " << c.ms;
    EXPECT_EQ(slow_oracle, c.line.starts_with("Gravou")) << c.reading << " " << c.ms;
    EXPECT_EQ(f.SourceRows()[0][1], "X");
  }
}

TEST_F(Pass, ElapsedTimeGrowsFromRowToRow) {
  AddPending("INS", "a", "T", "1");
  AddPending("INS", "b", "T", "2");
  clock.JumpAtReading(Reading(1, kL9), std::chrono::seconds(1));
  clock.JumpAtReading(Reading(2, kL9), std::chrono::seconds(2));
  pass.IntegrarRegistros();
  Lines elapsed;
  for (const auto& line : LogLines())
    if (line.starts_with("Tempo Execução: ")) elapsed.push_back(line);
  EXPECT_EQ(elapsed, (Lines{"Tempo Execução: 00:00:01", "Tempo Execução: 00:00:03"}));
}

TEST_F(Pass, NullSourceColumnsBecomeNullTargetColumns) {
  AddPending(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  pass.IntegrarRegistros();
  const Lines lines = LogLines();
  EXPECT_EQ(lines[5], "Importando 2.0:  -  : " + Dt());
  const auto stored = firebird.Query("SELECT ACAO, DADOS, TIPO, VERSAO, STATUS FROM TMP_INTEGRACAO");
  ASSERT_EQ(stored.size(), 1u);
  for (const char* column : {"ACAO", "DADOS", "TIPO", "VERSAO"})
    EXPECT_FALSE(stored[0].at(column).has_value()) << column;
  EXPECT_EQ(stored[0].at("STATUS"), "PROCESSAR");
}

TEST_F(Pass, OracleRefusingTheErrorTextEndsThePass) {
  AddPending("INS", std::string(501, 'x'), "T", "1");
  AddPending("INS", "later", "T", "2");
  oracle.FailUpdates(kTable, "NEW.ERRO IS NOT OLD.ERRO", "ORA-20001: error text refused");
  const std::string escaped = testing::ErrorText([&] { pass.IntegrarRegistros(); });
  EXPECT_EQ(escaped, "ORA-20001: error text refused");
  const Lines lines = LogLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), " Processo Encerrado " + Dt());
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("Importando 2.0: "); }),
            1);
  const auto rows = SourceRows();
  EXPECT_EQ(rows[1], (Lines{"later", "A", "<null>"}));
  EXPECT_TRUE(StoredDados().empty());
}

TEST_F(Pass, FailedCommitClosesTheTableForTheRestOfThePass) {
  firebird.RunSql(
      "CREATE EXCEPTION E_COMMIT_REFUSED 'commit refused';\n"
      "SET TERM ^;\n"
      "CREATE TRIGGER REFUSE_COMMIT ON TRANSACTION COMMIT AS BEGIN\n"
      "  IF (EXISTS(SELECT 1 FROM TMP_INTEGRACAO WHERE DADOS = 'refuse')) THEN\n"
      "    EXCEPTION E_COMMIT_REFUSED;\n"
      "END^\n"
      "SET TERM ;^\n");
  AddPending("INS", "one", "T", "1");
  AddPending("INS", "refuse", "T", "2");
  AddPending("INS", "three", "T", "3");
  pass.IntegrarRegistros();
  const auto rows = SourceRows();
  EXPECT_EQ(rows[0], (Lines{"one", "X", "<null>"}));
  EXPECT_EQ(rows[1][1], "A");
  EXPECT_NE(rows[1][2].find("commit refused"), std::string::npos) << rows[1][2];
  EXPECT_EQ(rows[2], (Lines{"three", "A", kClosed}));
  EXPECT_EQ(StoredDados(), Lines{"one"});  // never a row marked "X" without its stored row
}

TEST_F(Pass, FailedRowsAreTriedAgainAndDeliveredRowsNotSelectedAgain) {
  AddPending("INS", "d1", "T", "1");
  WriteSettings("");
  pass.IntegrarRegistros();
  WriteSettings();
  pass.IntegrarRegistros();
  EXPECT_EQ(SourceRows(), (std::vector<Lines>{{"d1", "X", kClosed}}));  // keeps its old error text
  testing::WriteFileBytes(folder.File("LogQVIntegracao.txt"), "");
  pass.IntegrarRegistros();
  EXPECT_EQ(LogLines()[4], " Nr de Registros para Importar: 0");
  EXPECT_EQ(StoredDados(), Lines{"d1"});
}

TEST_F(Pass, UnwritableLogStopsThePassBeforeAnythingOpens) {
  testing::WriteFileBytes(folder.File("LogQVIntegracao.txt"), "");
  chmod(folder.File("LogQVIntegracao.txt").c_str(), 0444);
  AddPending("INS", "d1", "T", "1");
  EXPECT_EQ(testing::ErrorText([&] { pass.IntegrarRegistros(); }), "File access denied");
  EXPECT_EQ(SourceRows()[0][1], "A");
}

}  // namespace
}  // namespace velquor

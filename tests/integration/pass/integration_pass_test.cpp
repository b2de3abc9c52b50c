#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "integration/control_escapes.h"
#include "integration/errors.h"
#include "integration/pass/delivery_journal.h"
#include "integration/time_limits.h"
#include "tests/integration/pass/pass_fixture.h"
#include "tests/support/error_text.h"
#include "tests/support/silent_peer.h"
#include "tests/support/standin_probe.h"

namespace velquor {
namespace {

using std::chrono::milliseconds;
using Lines = std::vector<std::string>;

const std::string kClosed = "FB_TMP_INTEGRACAO: Cannot perform this operation on a closed dataset";

// Monotonic clock readings of a pass: the loop start is reading 1; each row then reads the step's
// start, its slowness check, the elapsed time of L9, the mark's start and its slowness check.
constexpr int kRowReadings = 5;
int Reading(int row, int within_row) { return 1 + (row - 1) * kRowReadings + within_row; }
constexpr int kFirebirdCheck = 2;
constexpr int kL9 = 3;
constexpr int kOracleCheck = 5;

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

// A source whose ROWIDs are not Oracle's plain text (a blank, a line break, more than a proof's
// 128 bytes: a view or a gateway may give any) fails those rows alone; every other row is
// delivered, and no row gets a text that is not its own.
TEST_F(Pass, AnOddRowidFailsItsRowAlone) {
  oracle.Run(std::string("DROP TABLE ") + kTable + ";"
             "CREATE TABLE " + kTable + " (ROWID VARCHAR2(300), ACAO VARCHAR2(3), DADOS VARCHAR2(4000), "
             "DT_H_GRAV DATE, ERRO VARCHAR2(4000), HORA VARCHAR2(8), TIPO VARCHAR2(50), VERSAO VARCHAR2(10), "
             "STATUS CHAR(1))");
  const std::string long_rowid(200, 'r');
  const struct {
    std::string rowid;
    bool odd;
  } rows[] = {{"1", false}, {"2 b", true}, {"3", false}, {"4\ny", true}, {"5", false}, {"6" + long_rowid, true},
              {"7", false}};
  for (const auto& row : rows)
    oracle.Run(std::string("INSERT INTO ") + kTable + " (ROWID, ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('" +
               row.rowid + "', 'INS', '" + row.rowid.substr(0, 1) + "', 'T', '1', 'A')");
  EXPECT_NO_THROW(pass.IntegrarRegistros()) << LogText();
  const auto source = oracle.Query(std::string("SELECT ROWID, STATUS, ERRO FROM ") + kTable + " ORDER BY ROWID");
  ASSERT_EQ(source.size(), 7u);
  for (size_t i = 0; i < source.size(); ++i) {
    if (!rows[i].odd) {
      EXPECT_EQ(source[i][1], "X") << i;
      EXPECT_EQ(source[i][2], std::nullopt) << i;
      continue;
    }
    EXPECT_EQ(source[i][1], "A") << i;
    EXPECT_NE(source[i][2].value_or("").find("ROWID"), std::string::npos) << i << ": " << source[i][2].value_or("");
    EXPECT_EQ(source[i][2].value_or("").find("closed dataset"), std::string::npos) << source[i][2].value_or("");
  }
  EXPECT_EQ(StoredDados(), (Lines{"1", "3", "5", "7"}));
  EXPECT_EQ(Proofs(), "");
  for (const std::string& line : LogLines()) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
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

// A server that answers every call, however slowly, never has the pass taken for a stuck one:
// each Oracle call that returned (the logon and the session's set-up, each execute and fetch, the
// re-read of a row, each mark's update and commit, the count of the pending rows) is a move of the
// pass, as each Firebird call is. Counted in calls rather than time: with every Oracle call taking
// all of its limit and everything else no time, the pass never goes the watch's bound without
// moving.
TEST_F(Pass, ASlowOracleThatAnswersEachCallLeavesNoStretchWithoutAMove) {
  AddPending("INS", "one", "T", "1");
  AddPending("INS", std::string(501, 'x'), "T", "2");  // too long for Firebird: its error text is posted
  AddPending("INS", "three", "T", "3");
  const std::string ini = folder.File("Velquor.ini");
  testing::WriteFileBytes(ini, testing::ReadFileBytes(ini) + "ARQUIVO_METRICAS=velquor.prom\r\n");
  std::vector<size_t> moved_at{testing::StandinRoundTrips()};  // the Oracle calls begun at each move
  pass.on_moved = [&] { moved_at.push_back(testing::StandinRoundTrips()); };
  pass.IntegrarRegistros();
  moved_at.push_back(testing::StandinRoundTrips());
  ASSERT_EQ(SourceRows()[1][1], "A");
  ASSERT_EQ(StoredDados(), (Lines{"one", "three"}));
  size_t most_calls = 0;  // without a move between them
  for (size_t i = 1; i < moved_at.size(); ++i) most_calls = std::max(most_calls, moved_at[i] - moved_at[i - 1]);
  EXPECT_LT(most_calls * kDatabaseTimeLimits.oracle_call, kMostTimeWithoutMoving)
      << most_calls << " Oracle calls in a row without a move";
}

TEST(PassSlowness, LinesOnlyAfterMoreThanAMinute) {
  struct Case {
    int reading;
    int ms;
    std::string line;  // expected slowness line, empty for none
  };
  const Case cases[] = {
      {kFirebirdCheck, 60000, ""},
      {kFirebirdCheck, 60001, "Lento mais de um minuto : dados"},
      {kOracleCheck, 60000, ""},
      {kOracleCheck, 60001, "Gravou no oracle mais de um minuto : dados"},
  };
  for (const auto& c : cases) {
    testing::PassFixture f;
    f.AddPending("INS", "dados", "T", "1");
    f.clock.JumpAtMonotonicReading(Reading(1, c.reading), milliseconds(c.ms));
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
  clock.JumpAtMonotonicReading(Reading(1, kL9), std::chrono::seconds(1));
  clock.JumpAtMonotonicReading(Reading(2, kL9), std::chrono::seconds(2));
  pass.IntegrarRegistros();
  Lines elapsed;
  for (const auto& line : LogLines())
    if (line.starts_with("Tempo Execução: ")) elapsed.push_back(line);
  EXPECT_EQ(elapsed, (Lines{"Tempo Execução: 00:00:01", "Tempo Execução: 00:00:03"}));
}

// The wall clock may be set at any moment of a pass (by an administrator, a time server): a step
// of an hour either way, at whichever of its readings, makes no row slow and no elapsed time
// longer; the log's times of day follow the wall clock.
TEST_F(Pass, AStepOfTheWallClockMakesNoRowSlowAndNoTimeLonger) {
  AddPending("INS", "first", "T", "1");
  pass.IntegrarRegistros();
  const int readings = clock.Readings();  // of a pass that delivers one row
  for (const auto step : {std::chrono::hours(1), -std::chrono::hours(1)}) {
    for (int reading = 1; reading <= readings; ++reading) {
      const std::string dados = "d" + std::to_string(step.count()) + "_" + std::to_string(reading);
      AddPending("INS", dados, "T", "1");
      testing::WriteFileBytes(folder.File("LogQVIntegracao.txt"), "");
      clock.JumpAtReading(clock.Readings() + reading, step);
      pass.IntegrarRegistros();
      const Lines lines = LogLines();
      const std::string at = std::to_string(step.count()) + " h at reading " + std::to_string(reading);
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "Lento mais de um minuto : " + dados), 0) << at;
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "Gravou no oracle mais de um minuto : " + dados), 0) << at;
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "Tempo Execução: 00:00:00"), 1) << at;
      EXPECT_EQ(SourceRows().back()[1], "X") << at;
    }
  }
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

// A NUL is one byte of a value like any other: the row is stored whole, never cut at it.
TEST_F(Pass, AValueHoldingANulIsStoredWhole) {
  oracle.Run(std::string("INSERT INTO ") + kTable +
             " (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('I' || char(0) || 'S', 'abc' || char(0) || 'def', 'T', '1', 'A')");
  pass.IntegrarRegistros();
  const auto stored = firebird.Query("SELECT ACAO, DADOS FROM TMP_INTEGRACAO");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].at("ACAO"), std::string("I\0S", 3));
  EXPECT_EQ(stored[0].at("DADOS"), std::string("abc\0def", 7));
  EXPECT_EQ(SourceRows().at(0).at(1), "X");
  EXPECT_EQ(LogLines().at(5), "Importando 2.0: I\\x00S - 1 : " + Dt());  // shown, not cut
}

// The pass ends at the row whose error text Oracle refuses, yet keeps its place: the next pass
// begins after that row, so the rows behind it are delivered.
TEST_F(Pass, OracleRefusingTheErrorTextEndsThePassButHoldsNoRowBehindIt) {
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

  // The next pass delivers the row behind, then meets the refused one again, round to the first.
  EXPECT_EQ(testing::ErrorText([&] { pass.IntegrarRegistros(); }), "ORA-20001: error text refused");
  EXPECT_EQ(SourceRows()[1], (Lines{"later", "X", "<null>"}));
  EXPECT_EQ(StoredDados(), Lines{"later"});
}

// A commit refused on a healthy connection fails its own row alone: the table opens again and
// the later rows are tried, each with what becomes of it.
TEST_F(Pass, FailedCommitFailsItsRowAlone) {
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
  EXPECT_EQ(rows[2], (Lines{"three", "X", "<null>"}));
  EXPECT_EQ(StoredDados(), (Lines{"one", "three"}));  // never a row marked "X" without its stored row
  EXPECT_EQ(Proofs().find("refuse"), std::string::npos);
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

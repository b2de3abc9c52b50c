// A Firebird call that the pass's watch gives up, a connection the server ends, a reopen that fails
// after a commit, and a stop: each ends the pass at its row. The row in hand carries its own text
// (none when its commit returned); the rows not reached stay pending without a text that is not
// theirs; the next pass delivers each row once.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "integration/control_escapes.h"
#include "tests/integration/pass/pass_fixture.h"
#include "tests/support/error_text.h"

namespace velquor {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// A Firebird call limit far below the slow commit below, far above a healthy call.
constexpr DatabaseTimeLimits kShortCalls{2min, 30s, 3s, 10s};

class BrokenConnection : public ::testing::Test, public testing::PassFixture {
 protected:
  BrokenConnection() : PassFixture(kShortCalls) {
    for (const char* dados : {"one", "two", "three", "four"}) AddPending("INS", dados, "T", dados);
  }
  std::string Status(size_t row) { return SourceRows().at(row)[1]; }
  std::string ErrorOf(size_t row) { return SourceRows().at(row)[2]; }
  // The rows from first on: still pending, with no error text.
  void ExpectUntouchedFrom(size_t first) {
    const auto rows = SourceRows();
    for (size_t i = first; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i][1], "A") << rows[i][0];
      EXPECT_EQ(rows[i][2], "<null>") << rows[i][0];
    }
  }
  // A later pass of its own delivers every row once.
  void ExpectNextPassDeliversEachOnce() {
    testing::TestPass next(folder.path(), clock);
    next.IntegrarRegistros();
    for (const auto& row : SourceRows()) EXPECT_EQ(row[1], "X") << row[0];
    Lines stored = StoredDados();
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (Lines{"four", "one", "three", "two"}));
  }
};

TEST_F(BrokenConnection, ACommitCancelledAtItsLimitEndsThePassAtItsRow) {
  // A commit trigger that keeps the server busy (and answering) long past the call limit.
  firebird.RunSql(
      "SET TERM ^ ;\n"
      "CREATE TRIGGER SLOW_COMMIT ON TRANSACTION COMMIT AS\n"
      "  DECLARE STARTED TIMESTAMP;\n"
      "BEGIN\n"
      "  IF (CURRENT_USER = 'TAVUN' AND EXISTS (SELECT 1 FROM TMP_INTEGRACAO WHERE DADOS = 'two')) THEN\n"
      "  BEGIN\n"
      "    STARTED = CAST('NOW' AS TIMESTAMP);\n"
      "    WHILE (DATEDIFF(SECOND FROM STARTED TO CAST('NOW' AS TIMESTAMP)) < 120) DO STARTED = STARTED;\n"
      "  END\n"
      "END^\n"
      "SET TERM ; ^\n"
      "COMMIT;\n");
  EXPECT_NO_THROW(pass.IntegrarRegistros());
  EXPECT_EQ(Status(0), "X");
  EXPECT_EQ(Status(1), "A");
  EXPECT_NE(ErrorOf(1).find("no answer within 3 s: the call was cancelled"), std::string::npos) << ErrorOf(1);
  ExpectUntouchedFrom(2);
  EXPECT_EQ(pass.UltimaPassagem().delivered, 1);
  EXPECT_EQ(pass.UltimaPassagem().failed, 1);
  EXPECT_EQ(StoredDados(), (Lines{"one"}));

  firebird.RunSql("DROP TRIGGER SLOW_COMMIT;\nCOMMIT;\n");
  ExpectNextPassDeliversEachOnce();
}

TEST_F(BrokenConnection, AConnectionTheServerEndsEndsThePassAtTheRowThatFindsIt) {
  bool first = true;
  pass.after_row = [&] {
    if (!std::exchange(first, false)) return;
    firebird.RunSql("DELETE FROM MON$ATTACHMENTS WHERE MON$USER = 'TAVUN';\nCOMMIT;\n");
    ASSERT_TRUE(firebird.OtherAttachmentsGone(60s));  // the pass's connection, ended
  };
  EXPECT_NO_THROW(pass.IntegrarRegistros());
  EXPECT_EQ(Status(0), "X");
  EXPECT_EQ(Status(1), "A");
  EXPECT_NE(ErrorOf(1).find("shutdown"), std::string::npos) << ErrorOf(1);
  ExpectUntouchedFrom(2);
  EXPECT_TRUE(pass.UltimaPassagem().firebird_lost);  // not a pass that went well
  EXPECT_FALSE(pass.UltimaPassagem().walked);
  ExpectNextPassDeliversEachOnce();
}

// When the table cannot open again after a row's commit, whether the commit returned or was
// refused, the pass ends at that row naming why, rather than give every later row the closed
// table's text: the row has its own outcome (marked "X", or its commit's error), the rest stay
// untouched.
struct ReopenCase {
  const char* name;
  const char* triggers;  // from the moment "two" is stored, the service's login can start no transaction
  const char* drop;
  const char* status_of_two;
  const char* error_of_two;  // a part of it; empty for none
};

void PrintTo(const ReopenCase& c, std::ostream* out) { *out << c.name; }

class ReopenFails : public BrokenConnection, public ::testing::WithParamInterface<ReopenCase> {};

TEST_P(ReopenFails, EndsThePassAtItsRow) {
  const ReopenCase& c = GetParam();
  firebird.RunSql(std::string("CREATE EXCEPTION E_NO_START 'no transaction now';\n") + c.triggers + "COMMIT;\n");
  const std::string error = testing::ErrorText([&] { pass.IntegrarRegistros(); });
  EXPECT_NE(error.find("no transaction now"), std::string::npos) << error;
  EXPECT_EQ(Status(0), "X");
  EXPECT_EQ(Status(1), c.status_of_two);
  if (*c.error_of_two)
    EXPECT_NE(ErrorOf(1).find(c.error_of_two), std::string::npos) << ErrorOf(1);
  else
    EXPECT_EQ(ErrorOf(1), "<null>");
  ExpectUntouchedFrom(2);
  EXPECT_NE(LogText().find(" Erro " + EscapeControls(error) + "\r\n"), std::string::npos) << LogText();
  EXPECT_EQ(LogLines().back(), " Processo Encerrado " + Dt());

  firebird.RunSql(std::string(c.drop) + "COMMIT;\n");
  ExpectNextPassDeliversEachOnce();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReopenFails,
    ::testing::Values(
        ReopenCase{"AfterACommitThatReturned",
                   "SET TERM ^ ;\n"
                   "CREATE TRIGGER NO_START ON TRANSACTION START AS\n"
                   "BEGIN\n"
                   "  IF (CURRENT_USER = 'TAVUN' AND EXISTS (SELECT 1 FROM TMP_INTEGRACAO WHERE DADOS = 'two')) THEN\n"
                   "    EXCEPTION E_NO_START;\n"
                   "END^\n"
                   "SET TERM ; ^\n",
                   "DROP TRIGGER NO_START;\n", "X", ""},
        // The refused commit's row is taken back, so its session remembers the refusal instead.
        ReopenCase{"AfterARefusedCommit",
                   "CREATE EXCEPTION E_REFUSED 'commit refused';\n"
                   "SET TERM ^ ;\n"
                   "CREATE TRIGGER REFUSE_COMMIT ON TRANSACTION COMMIT AS\n"
                   "BEGIN\n"
                   "  IF (CURRENT_USER = 'TAVUN' AND EXISTS (SELECT 1 FROM TMP_INTEGRACAO WHERE DADOS = 'two')) THEN\n"
                   "  BEGIN\n"
                   "    RDB$SET_CONTEXT('USER_SESSION', 'REFUSED', '1');\n"
                   "    EXCEPTION E_REFUSED;\n"
                   "  END\n"
                   "END^\n"
                   "CREATE TRIGGER NO_START ON TRANSACTION START AS\n"
                   "BEGIN\n"
                   "  IF (RDB$GET_CONTEXT('USER_SESSION', 'REFUSED') = '1') THEN EXCEPTION E_NO_START;\n"
                   "END^\n"
                   "SET TERM ; ^\n",
                   "DROP TRIGGER REFUSE_COMMIT;\nDROP TRIGGER NO_START;\n", "A", "commit refused"}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop's cancel ends the pass before its next row; the rollback and detach that close the
// connection are not cancelled with it, so the pass ends cleanly. Nor does a stopped pass count
// the pending rows for the figures: a stop waits for no more Oracle work than the row in hand.
TEST_F(BrokenConnection, AStoppedPassClosesCleanly) {
  testing::WriteFileBytes(folder.File("Velquor.ini"), testing::ReadFileBytes(folder.File("Velquor.ini")) +
                                                          "ARQUIVO_METRICAS=" + folder.File("velquor.prom") + "\r\n");
  pass.after_row = [&] { pass.CancelPass("the service is stopping"); };
  EXPECT_NO_THROW(pass.IntegrarRegistros());
  EXPECT_FALSE(pass.UltimaPassagem().pending.has_value());
  EXPECT_EQ(Status(0), "X");
  ExpectUntouchedFrom(1);
  EXPECT_EQ(JournalRecords(), "");
  EXPECT_EQ(LogLines().back(), " Processo Encerrado " + Dt());
  ExpectNextPassDeliversEachOnce();
}

// A stop's cancel breaks the Oracle call in hand as well: marking a row, which waits for another
// session's lock far longer (its limit is two minutes), ends at once, and with it the pass, stopped
// rather than failed. The row in hand, stored, is settled by the next pass; the others stay
// untouched.
TEST_F(BrokenConnection, AStopBreaksTheOracleCallInHand) {
  std::thread stop;
  pass.after_row = [&] {
    if (stop.joinable()) return;
    oracle.HoldLock();  // marking the second row waits for it
    stop = std::thread([&] {
      // The second row is stored once its elapsed time is logged, right before its mark: the break
      // then meets the mark, waiting or about to, and no Firebird step of the row.
      const auto marking = [&] {
        const Lines lines = LogLines();
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.starts_with("Tempo Execução: "); }) >= 2;
      };
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      while (!marking() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
      pass.CancelPass("the service is stopping");
    });
  };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NO_THROW(pass.IntegrarRegistros());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  stop.join();
  oracle.ReleaseLock();
  const PassSummary& summary = pass.UltimaPassagem();
  EXPECT_TRUE(summary.stopped);
  EXPECT_EQ(summary.delivered, 1);
  EXPECT_EQ(summary.failed, 0);
  EXPECT_EQ(summary.NotReached(), 3);
  EXPECT_EQ(Status(0), "X");
  ExpectUntouchedFrom(1);
  EXPECT_EQ(StoredDados(), (Lines{"one", "two"}));
  EXPECT_NE(LogText().find(" Erro ORA-01013: user requested cancel of current operation\r\n"), std::string::npos)
      << LogText();
  EXPECT_EQ(LogLines().back(), " Processo Encerrado " + Dt());
  ExpectNextPassDeliversEachOnce();
}

// No Oracle client breaks a logon in hand (a break needs the session the logon gives): a stop that
// meets one ends the pass as soon as the logon returns, as a stopped pass that touched no row.
TEST_F(BrokenConnection, AStopDuringALogonEndsAStoppedPassOnceTheLogonReturns) {
  oracle.HoldExclusiveLock();
  std::thread stop([&] {
    // The logon comes right after the pass's first line and waits for the lock until it goes;
    // a stop asked just before the logon begins ends the pass the same way.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (LogText().find(" Iniciado 2.1 integracao ") == std::string::npos && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    pass.CancelPass("the service is stopping");
    oracle.ReleaseLock();
  });
  EXPECT_NO_THROW(pass.IntegrarRegistros());
  stop.join();
  const PassSummary& summary = pass.UltimaPassagem();
  EXPECT_TRUE(summary.stopped);
  EXPECT_FALSE(summary.walked);
  EXPECT_FALSE(summary.connection_error) << *summary.connection_error;
  ExpectUntouchedFrom(0);
  EXPECT_EQ(LogLines().back(), " Processo Encerrado " + Dt()) << LogText();
}

// A stop at any Oracle call of the opening (the query's execute, the fetch of its rows) ends
// the pass as a stopped one, whatever the client answered the break with: no connection failure
// is told, no row is touched, and the pass closes as usual.
TEST_F(BrokenConnection, AStopDuringTheOpeningEndsAStoppedPass) {
  for (int i = 0; i < 196; ++i) AddPending("INS", "more" + std::to_string(i), "T", "m");  // four blocks
  struct Case {
    const char* name;
    std::function<bool(const testing::TestPass&)> now;  // whether the stop comes at this move
  };
  const Case cases[] = {
      {"the query's execute", [](const testing::TestPass& p) { return p.FetchedSourceRows() == 0; }},
      {"a fetch of its rows", [](const testing::TestPass& p) { return p.FetchedSourceRows() > 50; }},
  };
  for (const Case& c : cases) {
    testing::TestPass stopping(folder.path(), clock);
    stopping.on_moved = [&] {
      if (c.now(stopping)) stopping.CancelPass("the service is stopping");
    };
    EXPECT_NO_THROW(stopping.IntegrarRegistros()) << c.name;
    const PassSummary& summary = stopping.UltimaPassagem();
    EXPECT_TRUE(summary.stopped) << c.name;
    EXPECT_FALSE(summary.walked) << c.name;
    EXPECT_FALSE(summary.connection_error) << c.name << ": " << *summary.connection_error;
    EXPECT_EQ(summary.delivered + summary.failed, 0) << c.name;
    ExpectUntouchedFrom(0);
    EXPECT_NE(LogText().find(" Erro ORA-01013: user requested cancel of current operation\r\n"), std::string::npos)
        << c.name << "\n" << LogText();
    EXPECT_EQ(LogLines().back(), " Processo Encerrado " + Dt()) << c.name;
    testing::WriteFileBytes(folder.File("LogQVIntegracao.txt"), "");
  }
}

}  // namespace
}  // namespace velquor

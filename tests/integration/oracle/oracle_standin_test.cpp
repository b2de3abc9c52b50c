// The stand-in's own behaviour where the layer's tests rely on it, seen through the layer's
// client wrapper.

#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "integration/errors.h"
#include "integration/oracle/oci_client.h"
#include "integration/oracle/oracle_query.h"
#include "testing/oracle-standin/ora_errors.h"
#include "testing/oracle-standin/sql_rewrite.h"
#include "tests/integration/oracle/standin_fixture.h"

namespace velquor::oracle {
namespace {

class StandinClientTest : public StandinTest {
 protected:
  void SetUp() override {
    LoadClientLibrary("");
    session = std::make_unique<Session>(db_path, "usuario", "senha");
  }
  void TearDown() override {
    session.reset();
    StandinTest::TearDown();
  }

  std::unique_ptr<Session> session;
};

TEST_F(StandinClientTest, FetchesBlocksAndEndsWithAPartialOne) {
  InsertPendingRows(120);
  auto cursor = session->OpenCursor("SELECT DADOS FROM tarsinel.\"INTERFACE_ORCL\"");
  std::vector<Row> rows;
  for (const size_t expected : {50u, 100u, 120u}) {
    EXPECT_FALSE(cursor->Exhausted());
    cursor->FetchBlock(rows);
    EXPECT_EQ(rows.size(), expected);
  }
  EXPECT_TRUE(cursor->Exhausted());  // the last block came with OCI_NO_DATA
  cursor->FetchBlock(rows);
  EXPECT_EQ(rows.size(), 120u);
  EXPECT_EQ(rows.back().at(0), "row 120");
}

TEST_F(StandinClientTest, DescribesTypesAndLengths) {
  db.Run("CREATE TABLE USUARIO.TIPOS (C10 VARCHAR2(10 CHAR), N NUMBER(5))");
  auto cursor = session->OpenCursor(
      "SELECT TAB.ACAO, TAB.STATUS, TAB.DT_H_GRAV, TAB.ROWID, T.C10, T.N FROM tarsinel.\"INTERFACE_ORCL\" TAB "
      "CROSS JOIN TIPOS T");
  const std::vector<ColumnDescription>& c = cursor->Columns();
  ASSERT_EQ(c.size(), 6u);
  EXPECT_EQ(c[0].name, "ACAO");
  EXPECT_EQ(std::make_pair(c[0].max_chars, c[0].max_bytes), std::make_pair(size_t{3}, size_t{3}));
  EXPECT_TRUE(c[1].fixed_char);
  EXPECT_EQ(c[2].max_chars, 0u);  // DATE
  EXPECT_TRUE(c[3].rowid);
  EXPECT_EQ(c[3].name, "ROWID");
  EXPECT_EQ(std::make_pair(c[4].max_chars, c[4].max_bytes), std::make_pair(size_t{10}, size_t{40}));
  EXPECT_EQ(c[5].max_chars, 0u);  // NUMBER
}

TEST_F(StandinClientTest, EnforcesDeclaredLengthsOnUpdate) {
  InsertPendingRows(1);
  const std::pair<std::string, std::string> cases[] = {
      {"ACAO", "ORA-12899: value too large for column \"TARSINEL\".\"INTERFACE_ORCL\".\"ACAO\" (actual: 4, maximum: 3)"},
      {"HORA", "ORA-12899: value too large for column \"TARSINEL\".\"INTERFACE_ORCL\".\"HORA\" (actual: 10, maximum: 8)"},
  };
  const std::string values[] = {"ABCD", "ããããã"};
  for (size_t i = 0; i < 2; ++i) {
    try {
      session->Execute("UPDATE tarsinel.\"INTERFACE_ORCL\" SET " + cases[i].first + "=:1", {{values[i]}});
      FAIL() << cases[i].first;
    } catch (const OracleError& e) {
      EXPECT_EQ(e.code(), 12899);
      EXPECT_EQ(std::string(e.what()), cases[i].second);
    }
  }
  EXPECT_EQ(session->Execute("UPDATE tarsinel.\"INTERFACE_ORCL\" SET ACAO=:1", {{"ABC"}}), 1u);
  session->Rollback();
  EXPECT_EQ(db.Query("SELECT ACAO FROM tarsinel.\"INTERFACE_ORCL\"")[0][0], "INS");
}

// Binds the real client refuses: more than 4000 bytes without a maximum data size within them
// (sent as a LONG), and bytes that are not UTF-8 in an AL32UTF8 environment.
TEST_F(StandinClientTest, RefusesTheBindsTheRealClientRefuses) {
  InsertPendingRows(1);
  const std::string update = "UPDATE tarsinel.\"INTERFACE_ORCL\" SET ERRO=:1";
  const std::string long_text(4001, 'x');
  struct Case {
    BoundText value;
    int code;
  };
  const Case cases[] = {
      {{long_text}, 1461},
      {{long_text, 4001}, 1461},
      {{long_text, 4000}, 12899},  // sent as text; the column holds 4000 bytes
      {{"a\xE7\xE3o", 4000}, 29275},
  };
  for (const Case& c : cases) {
    try {
      session->Execute(update, {c.value});
      FAIL() << c.code;
    } catch (const OracleError& e) {
      EXPECT_EQ(e.code(), c.code) << e.what();
    }
  }
  EXPECT_EQ(session->Execute(update, {{std::string(4000, 'x'), 4000}}), 1u);
  session->Rollback();
}

TEST_F(StandinClientTest, CountsTheHandlesTheLayerHolds) {
  EXPECT_EQ(testing::StandinLiveHandles(), 4u);  // environment, error handles of the calls and of a break, service context
  auto cursor = session->OpenCursor("SELECT * FROM TMP_INTEGRACAO");
  EXPECT_EQ(testing::StandinLiveHandles(), 5u);
  cursor.reset();
  session.reset();
  EXPECT_EQ(testing::StandinLiveHandles(), 0u);
}

// A break from another thread ends a change that waits for another session's lock (the call
// limit is two minutes) with the real client's ORA-01013, the change undone; so does a break that
// found no call under way, at the next call. Either way the session goes on once the lock is gone.
TEST_F(StandinClientTest, ABreakEndsTheCallThatWaitsOrElseTheNextOneAndKeepsTheSession) {
  InsertPendingRows(1);
  const std::string update = "UPDATE tarsinel.\"INTERFACE_ORCL\" SET STATUS=:1";
  for (const bool during_the_call : {true, false}) {
    db.HoldLock();
    std::thread breaker;
    if (during_the_call)
      breaker = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the update waits by then, or will
        session->Break();
      });
    else
      session->Break();
    try {
      session->Execute(update, {{"X"}});
      ADD_FAILURE() << "not broken, during the call: " << during_the_call;
    } catch (const OracleError& e) {
      EXPECT_EQ(e.code(), kCallCancelled) << e.what();
      EXPECT_EQ(std::string(e.what()), "ORA-01013: user requested cancel of current operation");
    }
    if (breaker.joinable()) breaker.join();
    db.ReleaseLock();
    EXPECT_EQ(db.Query("SELECT STATUS FROM tarsinel.\"INTERFACE_ORCL\"")[0][0], "A");
    EXPECT_EQ(session->Execute(update, {{"B"}}), 1u) << "during the call: " << during_the_call;
    session->Rollback();
  }
}

TEST(StandinRewriteTest, TurnsTheServicesOracleIntoSqlite) {
  const oracle_standin::RewriteContext context{"USUARIO", {"TARSINEL.INTERFACE_ORCL", "USUARIO.TMP_INTEGRACAO"}};
  const std::pair<std::string, std::string> cases[] = {
      {"SELECT TAB.ACAO, TAB.ROWID FROM tarsinel.\"INTERFACE_ORCL\" TAB WHERE ROWNUM < 1000 AND TAB.STATUS= 'A' ",
       "SELECT TAB.ACAO, TAB.ROWID FROM \"TARSINEL.INTERFACE_ORCL\" TAB WHERE  TAB.STATUS= 'A'  LIMIT 999"},
      {"SELECT * FROM TARSINEL.interface_orcl WHERE X = 1 AND ROWNUM <= 5",
       "SELECT * FROM \"TARSINEL.INTERFACE_ORCL\" WHERE X = 1  LIMIT 5"},
      {"SELECT * FROM TMP_INTEGRACAO WHERE ROWNUM < 3", "SELECT * FROM \"USUARIO.TMP_INTEGRACAO\"  LIMIT 2"},
      {"SELECT TAB.ROWID FROM TMP_INTEGRACAO TAB ORDER BY CASE WHEN TAB.ROWID > :1 THEN 0 ELSE 1 END, TAB.ROWID "
       "FETCH FIRST 999 ROWS ONLY",
       "SELECT TAB.ROWID FROM \"USUARIO.TMP_INTEGRACAO\" TAB ORDER BY CASE WHEN TAB.ROWID > :1 THEN 0 ELSE 1 END, "
       "TAB.ROWID LIMIT 999"},
      {"SELECT * FROM TMP_INTEGRACAO FETCH NEXT 1 ROW ONLY", "SELECT * FROM \"USUARIO.TMP_INTEGRACAO\" LIMIT 1"},
      {"SELECT TAB.ROWID FROM TMP_INTEGRACAO TAB WHERE TAB.ROWID <= :1 ORDER BY TAB.ROWID FETCH FIRST :2 ROWS ONLY",
       "SELECT TAB.ROWID FROM \"USUARIO.TMP_INTEGRACAO\" TAB WHERE TAB.ROWID <= :1 ORDER BY TAB.ROWID LIMIT :2"},
      {"UPDATE tarsinel.\"INTERFACE_ORCL\" SET \"ERRO\"=:1 WHERE ROWID=:2",
       "UPDATE \"TARSINEL.INTERFACE_ORCL\" SET \"ERRO\"=:1 WHERE ROWID=:2"},
      {"SELECT * FROM tarsinel.\"interface_orcl\"", "SELECT * FROM tarsinel.\"interface_orcl\""},
      {"CREATE TABLE s.\"T\" (A VARCHAR2(5 CHAR), B VARCHAR2(5 BYTE))",
       "CREATE TABLE \"S.T\" (A VARCHAR2 CHAR(5), B VARCHAR2(5))"},
  };
  for (const auto& [oracle_sql, sqlite_sql] : cases)
    EXPECT_EQ(oracle_standin::RewriteForSqlite(oracle_sql, context), sqlite_sql) << oracle_sql;
  // Oracle numbers rows before it sorts them, SQLite limits after: no such query passes here.
  EXPECT_THROW(oracle_standin::RewriteForSqlite(
                   "SELECT TAB.ROWID FROM TMP_INTEGRACAO TAB WHERE ROWNUM < 10 ORDER BY TAB.ROWID", context),
               oracle_standin::OraFailure);
}

}  // namespace
}  // namespace velquor::oracle

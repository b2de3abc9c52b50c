#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "integration/errors.h"
#include "integration/oracle/oracle_query.h"
#include "tests/integration/oracle/standin_fixture.h"

namespace velquor::oracle {
namespace {

using OracleConnectionTest = StandinTest;

TEST_F(OracleConnectionTest, OpensWithTheProgramsParameterListAndCloses) {
  SetParams();
  connection.Open();
  EXPECT_TRUE(connection.Connected());
  connection.Close();
  EXPECT_FALSE(connection.Connected());
  connection.Close();  // closing a closed connection is no error
  connection.Open();
  connection.Open();  // opening an open one neither
  EXPECT_TRUE(connection.Connected());
}

TEST_F(OracleConnectionTest, ValuesAreTakenWholeAfterTheFirstEqualsSign) {
  // The password holds an equals sign and a space, so splitting the parameter at the last sign or
  // cutting it at the space would make the logon fail.
  db.Run("CREATE USER \"Quem\" IDENTIFIED BY \"a=b c\"");
  SetParams(db_path, "quem", "a=b c");
  connection.Open();
  EXPECT_TRUE(connection.Connected());
}

// The case values are built before a fixture exists, so they cannot name db_path; the test body
// swaps it in for this marker.
const std::string kOwn = "(own)";

struct ConnectFailure {
  const char* name;
  std::string database;  // kOwn for the test's own database
  std::string user;
  std::string password;
  int code;
  std::string message;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name instead of a dump of
// the struct's bytes.
void PrintTo(const ConnectFailure& c, std::ostream* os) { *os << c.name; }

class OracleConnectFailureTest : public StandinTest, public ::testing::WithParamInterface<ConnectFailure> {};

TEST_P(OracleConnectFailureTest, RaisesTheClientsTextAndStaysClosed) {
  const ConnectFailure& c = GetParam();
  SetParams(c.database == kOwn ? db_path : c.database, c.user, c.password);
  try {
    connection.Open();
    // FAIL also returns from the test, so the check for a closed connection below is reached only
    // after an OracleError.
    FAIL() << "connected";
  } catch (const OracleError& e) {
    EXPECT_EQ(e.code(), c.code);
    EXPECT_EQ(std::string(e.what()), c.message);
  }
  EXPECT_FALSE(connection.Connected());
}

const std::string kUnresolved = "ORA-12154: TNS:could not resolve the connect identifier specified";
const std::string kDenied = "ORA-01017: invalid username/password; logon denied";

// The case names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, OracleConnectFailureTest,
    ::testing::Values(ConnectFailure{"UnknownIdentifier", "NAOEXISTE", "usuario", "senha", 12154, kUnresolved},
                      ConnectFailure{"MissingFile", "/nonexistent/velq.db", "usuario", "senha", 12154, kUnresolved},
                      ConnectFailure{"EmptyIdentifier", "", "usuario", "senha", 12154, kUnresolved},
                      ConnectFailure{"WrongPassword", kOwn, "usuario", "errada", 1017, kDenied},
                      ConnectFailure{"PasswordInOtherCase", kOwn, "usuario", "SENHA", 1017, kDenied},
                      ConnectFailure{"UnknownUser", kOwn, "ninguem", "senha", 1017, kDenied}),
    [](const auto& info) { return std::string(info.param.name); });

// A client of release 18 or later gets the call time limit; an older one would refuse the
// attribute, so it logs on without it.
TEST_F(OracleConnectionTest, AClientBeforeRelease18LogsOnWithoutTheCallTimeLimit) {
  SetParams();
  // Closing in each round makes the next Open log on again under the new release instead of
  // finding an open connection.
  for (const char* release : {"12", "18", "19"}) {
    setenv("VELQUOR_STANDIN_RELEASE", release, 1);
    connection.Open();
    EXPECT_TRUE(connection.Connected()) << release;
    connection.Close();
  }
  // The environment belongs to the whole process, so a release left set would reach later tests.
  unsetenv("VELQUOR_STANDIN_RELEASE");
}

TEST_F(OracleConnectionTest, AFailedOpenCanBeFollowedByAGoodOne) {
  SetParams(db_path, "usuario", "errada");
  EXPECT_THROW(connection.Open(), OracleError);
  SetParams();
  connection.Open();
  EXPECT_TRUE(connection.Connected());
}

// Each call that went to the server is told once it returned, answered or refused, whichever
// query made it: the logon and the session's set-up, each execute and each block fetched, each
// post's update and its commit or rollback. A host tells a slow pass from a stuck one by it.
TEST_F(OracleConnectionTest, TellsEachCallThatReturnedFromTheServer) {
  InsertPendingRows(120);  // three blocks
  db.FailUpdates("tarsinel.\"INTERFACE_ORCL\"", "NEW.ERRO = 'refused'", "ORA-20001: refused");
  SetParams(db_path, "usuario", "errada");
  std::vector<size_t> told;  // the round trips begun, as each call was told
  const size_t before = testing::StandinRoundTrips();
  connection.SetOnCallReturned([&] { told.push_back(testing::StandinRoundTrips() - before); });
  EXPECT_THROW(connection.Open(), OracleError);
  SetParams();
  OracleQuery walk(connection), other(connection);
  walk.SetSql("SELECT ROWID, ERRO FROM tarsinel.\"INTERFACE_ORCL\"");
  walk.Open();
  other.SetSql("SELECT COUNT(*) FROM tarsinel.\"INTERFACE_ORCL\"");
  other.Open();
  EXPECT_EQ(walk.RecordCount(), 120);
  walk.Edit();
  walk.SetField("ERRO", "accepted");
  walk.Post();
  walk.Edit();
  walk.SetField("ERRO", "refused");
  EXPECT_THROW(walk.Post(), OracleError);
  EXPECT_TRUE(walk.PostToRowId(walk.RowId(), "ERRO", "again", "accepted"));
  std::vector<size_t> each;
  for (size_t i = 1; i <= told.size(); ++i) each.push_back(i);
  EXPECT_EQ(told, each) << "each told once, after it returned";
  EXPECT_EQ(told.size(), testing::StandinRoundTrips() - before);
  // The refused logon, the logon with its two statements and a fetch, each query's execute and
  // first block, the walk's two blocks left, then the updates with their commits or rollback.
  EXPECT_EQ(told.size(), 1u + 4u + 4u + 2u + 6u);
}

TEST_F(OracleConnectionTest, ClosingTheConnectionClosesItsQueries) {
  InsertPendingRows(3);
  SetParams();
  OracleQuery query(connection);
  query.SetSql("SELECT * FROM tarsinel.\"INTERFACE_ORCL\"");
  query.Open();
  // Shows that there were rows to read, so the Eof after Close comes from closing and not from an
  // empty result.
  ASSERT_FALSE(query.Eof());
  connection.Close();
  EXPECT_FALSE(query.Active());
  EXPECT_TRUE(query.Eof());
  EXPECT_EQ(query.RecordCount(), 0);
  EXPECT_EQ(query.FieldCount(), 0);
}

TEST_F(OracleConnectionTest, OpeningAQueryConnectsWithTheCurrentParameters) {
  InsertPendingRows(2);
  SetParams();
  OracleQuery query(connection);
  query.SetSql("SELECT * FROM tarsinel.\"INTERFACE_ORCL\"");
  query.Open();
  EXPECT_TRUE(connection.Connected());
  EXPECT_EQ(query.RecordCount(), 2);
}

TEST_F(OracleConnectionTest, AnEmptyStatementIsRefusedBeforeConnecting) {
  SetParams();
  OracleQuery query(connection);
  // The second text is only white space, which must count as empty too.
  for (const char* text : {"", " \r\n "}) {
    query.SetSql(text);
    EXPECT_THROW(query.Open(), Error) << '"' << text << '"';
    EXPECT_FALSE(connection.Connected());
    EXPECT_FALSE(query.Active());
  }
}

// A break from another thread meets the session while it is open and never one being logged off
// (the stand-in aborts on a break of a session that is not live); a closed connection has no call
// to break.
TEST_F(OracleConnectionTest, ABreakFromAnotherThreadIsSafeWhileTheConnectionOpensAndCloses) {
  SetParams();
  connection.BreakCall();
  std::atomic<bool> done = false;
  std::thread breaker([&] {
    while (!done) connection.BreakCall();
  });
  // Many rounds give the breaks a chance to land during a logon or a logoff, which a single round
  // could miss.
  for (int round = 0; round < 50; ++round) {
    connection.Open();
    connection.Close();
  }
  done = true;
  // Joining here keeps breaks away from the query below, and ends the thread before done, which it
  // holds by reference, goes out of scope.
  breaker.join();
  connection.Open();  // a fresh session knows nothing of the breaks of the earlier ones
  OracleQuery query(connection);
  query.SetSql("SELECT * FROM tarsinel.\"INTERFACE_ORCL\"");
  EXPECT_NO_THROW(query.Open());
}

TEST_F(OracleConnectionTest, AQueryOutlivingItsConnectionIsClosedAndRefusesToOpen) {
  // A connection of its own can be destroyed while the query still refers to it; the fixture's
  // connection would outlive the query.
  auto own = std::make_unique<OracleConnection>(link);
  OracleQuery query(*own);
  own.reset();
  query.SetSql("SELECT 1 FROM DUAL");
  EXPECT_FALSE(query.Active());
  EXPECT_THROW(query.Open(), Error);
}

}  // namespace
}  // namespace velquor::oracle

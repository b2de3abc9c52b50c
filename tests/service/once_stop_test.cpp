// /ONCE stopped by SIGINT or SIGTERM while its pass stalls: in Oracle, marking a row while another
// session holds the marks' lock, or in Firebird, committing a row while a commit trigger keeps the
// server busy. Its exit code, its standard error, how soon it ends, and the next pass, which
// delivers every row exactly once.

#include <signal.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "service/supervision/run_once.h"
#include "service/supervision/stop_grace.h"
#include "tests/service/child_process.h"
#include "tests/service/program_in_folder.h"
#include "tests/service/text_count.h"
#include "tests/support/journal_records.h"

namespace velquor {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using Clock = std::chrono::steady_clock;

// Far more than the rest of a three-row pass takes; with the program's stop grace (kStopGrace,
// which these tests cannot shorten) still well below the Oracle call's own limit of two minutes.
constexpr std::chrono::seconds kMargin = 40s;

enum class Stall { kOracleMark, kFirebirdCommit };

struct StopCase {
  const char* name;
  Stall stall;
  std::vector<int> signals;  // a second apart, the first once the pass has begun its second row
  bool stall_ends_soon;      // 2 s after the first signal, long before the grace runs out
  int exit_code;
  std::string err;  // a pattern
  std::chrono::seconds within;  // the program's end after the first signal
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

const std::string kSecondSignal =
    "Stopped at once by a second signal: the next pass settles the row in hand through the delivery journal\n";

class OnceStop : public testing::ProgramInFolder, public ::testing::WithParamInterface<StopCase> {
 protected:
  void BeginStall(Stall stall) {
    if (stall == Stall::kOracleMark) {
      oracle_.HoldLock();
      return;
    }
    // Busy (and answering) for a while once the second row is stored, as a slow server would be.
    firebird_.RunSql(
        "SET TERM ^ ;\n"
        "CREATE TRIGGER SLOW_COMMIT ON TRANSACTION COMMIT AS\n"
        "  DECLARE STARTED TIMESTAMP;\n"
        "BEGIN\n"
        "  IF (CURRENT_USER = 'TAVUN' AND EXISTS (SELECT 1 FROM TMP_INTEGRACAO WHERE DADOS = 'd1')) THEN\n"
        "  BEGIN\n"
        "    STARTED = CAST('NOW' AS TIMESTAMP);\n"
        "    WHILE (DATEDIFF(SECOND FROM STARTED TO CAST('NOW' AS TIMESTAMP)) < 15) DO STARTED = STARTED;\n"
        "  END\n"
        "END^\n"
        "SET TERM ; ^\n"
        "COMMIT;\n");
  }

  void EndStall(Stall stall) {
    if (stall == Stall::kOracleMark) {
      oracle_.ReleaseLock();
      return;
    }
    // The server lets the ended program's connection go once its commit trigger is done.
    EXPECT_TRUE(firebird_.OtherAttachmentsGone(60s));
    firebird_.RunSql("DROP TRIGGER SLOW_COMMIT;\nCOMMIT;\n");
  }
};

TEST_P(OnceStop, ExitsWithWhatTheStopLeftAndTheNextPassDeliversEveryRowOnce) {
  const StopCase& c = GetParam();
  AddPending("d", 3);
  BeginStall(c.stall);
  ChildProcess pass(program_, {"/ONCE"}, Environment(""), dir_.File("stopped-"));
  testing::TextCount begun(LogPath(), "Importando 2.0:");
  const auto deadline = Clock::now() + 60s;
  while (begun.Update() < (c.stall == Stall::kOracleMark ? 1 : 2) && Clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  const auto first_signal = Clock::now();
  for (size_t i = 0; i < c.signals.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(1s);
    pass.Signal(c.signals[i]);
  }
  if (c.stall_ends_soon) {
    std::this_thread::sleep_for(first_signal + 2s - Clock::now());
    EndStall(c.stall);
  }
  const ChildProcess::Result result = pass.Wait(c.within + kMargin);
  const auto took = Clock::now() - first_signal;
  if (!c.stall_ends_soon) EndStall(c.stall);

  ASSERT_NE(result.exit_code, -1) << "not ended\n" << Log();
  EXPECT_LT(took, c.within);
  EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
  EXPECT_TRUE(std::regex_match(result.err, std::regex(c.err))) << result.err;
  // A second signal ends the program mid-pass; otherwise the pass closes its databases first.
  EXPECT_EQ(Log().find(" Processo Encerrado ") == std::string::npos, c.signals.size() > 1) << Log();

  const ChildProcess::Result next = ChildProcess::Run(program_, {"/ONCE"}, Environment(""), dir_.File("next-"));
  EXPECT_EQ(next.exit_code, kOncePassClean) << next.err << Log();
  ExpectEveryRowDeliveredOnce("after the stopped pass");
  EXPECT_EQ(testing::JournalRecords(dir_.path()), "");
}

const StopCase kCases[] = {
    // The grace gives the Oracle call up: the pass ends long before that call's own limit.
    {"OracleStallGivenUpAtTheGrace", Stall::kOracleMark, {SIGINT}, false, kOnceStopped,
     "Stopping: the pass made no progress for 20 s after the stop; the database calls in hand are cancelled\n"
     "The pass was stopped: 3 of 3 rows were left pending for the next pass\n",
     kStopGrace + kMargin},
    // A stop that lets the pass reach every row keeps the pass's usual code.
    {"StallOverWithinTheGrace", Stall::kOracleMark, {SIGTERM}, true, kOncePassClean, "", kStopGrace + kMargin},
    // The second signal, not the grace, ends the program: at once, whatever call is in hand.
    {"SecondSignalDuringAnOracleStall", Stall::kOracleMark, {SIGINT, SIGTERM}, false, 128 + SIGTERM, kSecondSignal,
     kStopGrace},
    {"SecondSignalDuringAFirebirdCommit", Stall::kFirebirdCommit, {SIGTERM, SIGINT}, false, 128 + SIGINT,
     kSecondSignal, kStopGrace},
};

INSTANTIATE_TEST_SUITE_P(Cases, OnceStop, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

}  // namespace
}  // namespace velquor

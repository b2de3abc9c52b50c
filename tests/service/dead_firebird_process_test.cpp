#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/service/child_process.h"
#include "tests/service/notify_peer.h"
#include "tests/service/program_in_folder.h"
#include "tests/service/text_count.h"
#include "tests/support/namespaced_firebird_server.h"
#include "tests/support/journal_records.h"

namespace velquor {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;
using testing::ChildProcess;

// The program's own limits, which these tests cannot shorten: 30 s for the attach, 2 minutes for
// each later call and 5 s more before an unanswered cancel turns into an abort, and 20 s without
// progress after a stop.
constexpr auto kAttachLimit = 30s;
constexpr auto kCallLimit = 120s + 5s;
constexpr auto kStopGrace = 20s + 5s;
// Far more than a pass needs besides: a healthy server answers each call in milliseconds.
constexpr auto kMargin = 60s;

std::string Seconds(steady_clock::duration duration) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(duration).count());
  return text;
}

// The program against a Firebird server of the test's own that stops answering: hung (SIGSTOP, its
// kernel still acknowledges every packet) or cut off (every packet to and from its port dropped).
class DeadFirebirdProgram : public testing::WithNamespacedFirebirdServer, public testing::ProgramInFolder {
 protected:
  enum class Fault { kHang, kDrop };

  void SetUp() override {
    if (!server_) GTEST_SKIP() << unavailable_;
  }

  void Break(Fault fault) { fault == Fault::kHang ? server_->Hang() : server_->DropPackets(); }
  void Heal(Fault fault) {
    if (fault == Fault::kDrop) {
      server_->PassPackets();
      // The server may keep the connection the program gave up (and the insert it holds, whose
      // commit could still come) until the client's kernel gets through to it again, or for as
      // long as its keepalive allows. No one ends it here: the next pass does, before it settles
      // the row that connection held.
      return;
    }
    server_->Resume();
    // Once back, the server first serves what reached it while it hung (a commit among it,
    // perhaps) and lets the aborted connection go; the next pass comes after, as it would minutes
    // later in the service.
    firebird_.OtherAttachmentsGone(60s);
  }

  // Waits until the pass has begun some rows, then breaks the server.
  void BreakMidPass(Fault fault) {
    testing::TextCount begun(LogPath(), "Importando 2.0:");
    const auto deadline = steady_clock::now() + 60s;
    while (begun.Update() < 10 && steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    Break(fault);
  }

  // One more pass once the server is back: every row stored once, none lost, the journal empty.
  void ExpectNextPassDeliversEveryRowOnce(const std::string& context) {
    const ChildProcess::Result after = ChildProcess::Run(program_, {"/ONCE"}, Environment(""), dir_.File("after-"));
    EXPECT_EQ(after.exit_code, 0) << context << "\n" << after.err << Log();
    ExpectEveryRowDeliveredOnce(context, EarlierErrors::kKept);
    EXPECT_EQ(testing::JournalRecords(dir_.path()), "") << context;
  }

  // A /ONCE whose server breaks mid-pass ends by itself within the call limit.
  void ExpectAPassThatStallsEndsWithinTheCallLimit(Fault fault, const std::string& context) {
    AddPending("linha ", 40);
    ChildProcess pass(program_, {"/ONCE"}, Environment(""), dir_.File("stalled-"));
    BreakMidPass(fault);
    const auto broken = steady_clock::now();
    const ChildProcess::Result result = pass.Wait(kCallLimit + kMargin);
    const auto took = steady_clock::now() - broken;
    Heal(fault);
    std::cout << context << ": the pass ended " << Seconds(took) << " after the fault\n";
    ASSERT_NE(result.exit_code, -1) << context << ": not ended after " << Seconds(took) << "\n" << Log();
    EXPECT_LT(took, kCallLimit + kMargin) << context;
    // The message's lines in the log's one line.
    EXPECT_NE(Log().find("\\n-no answer within 120 s: the call was cancelled and its connection closed"),
              std::string::npos)
        << context << "\n" << Log();
    EXPECT_NE(Log().find(" Processo Encerrado "), std::string::npos) << context << "\n" << Log();
    ExpectNextPassDeliversEveryRowOnce(context);
  }
};

TEST_F(DeadFirebirdProgram, AServerThatHangsMidPassHoldsThePassNoLongerThanTheCallLimit) {
  ExpectAPassThatStallsEndsWithinTheCallLimit(Fault::kHang, "hung mid-pass");
}

TEST_F(DeadFirebirdProgram, PacketsDroppedMidPassHoldThePassNoLongerThanTheCallLimit) {
  ExpectAPassThatStallsEndsWithinTheCallLimit(Fault::kDrop, "cut off mid-pass");
}

TEST_F(DeadFirebirdProgram, PacketsDroppedBeforeTheAttachHoldAPassOrACheckNoLongerThanTheAttachLimit) {
  AddPending("linha ", 3);
  server_->DropPackets();
  for (const char* program_switch : {"/ONCE", "/CHECK"}) {
    const auto start = steady_clock::now();
    const ChildProcess::Result result =
        ChildProcess(program_, {program_switch}, Environment(""), dir_.File("cut-off-")).Wait(kAttachLimit + kMargin);
    const auto took = steady_clock::now() - start;
    std::cout << program_switch << " with packets dropped before the attach ended after " << Seconds(took) << "\n";
    EXPECT_NE(result.exit_code, -1) << program_switch;
    EXPECT_LT(took, kAttachLimit + kMargin) << program_switch;
    const std::string text = program_switch == std::string("/ONCE") ? Log() : result.out;
    EXPECT_NE(text.find("-no answer within 30 s: the connection attempt was given up"), std::string::npos)
        << program_switch << "\n" << text;
  }
  server_->PassPackets();
  ExpectNextPassDeliversEveryRowOnce("cut off before the attach");
}

TEST_F(DeadFirebirdProgram, AStopDuringAStalledCallEndsTheProgramWithinTheGrace) {
  struct Case {
    const char* name;
    bool service;  // as systemd runs it, else /ONCE in the foreground
    Fault fault;
  };
  const Case cases[] = {
      {"the service, its server hung", true, Fault::kHang},
      {"/ONCE, its server cut off", false, Fault::kDrop},
  };
  for (const Case& c : cases) {
    AddPending(std::string(c.name) + " ", 40);
    std::filesystem::remove(LogPath());
    testing::NotifyPeer peer(dir_.File("notify.sock"));
    ChildProcess program(program_, c.service ? std::vector<std::string>{} : std::vector<std::string>{"/ONCE"},
                         Environment(c.service ? peer.path() : ""), dir_.File("stopped-"));
    BreakMidPass(c.fault);
    program.Signal(SIGTERM);
    const auto stopped = steady_clock::now();
    const ChildProcess::Result result = program.Wait(kStopGrace + kMargin);
    const auto took = steady_clock::now() - stopped;
    Heal(c.fault);
    std::cout << c.name << ": SIGTERM during the stall ended the program after " << Seconds(took) << "\n";
    ASSERT_NE(result.exit_code, -1) << c.name << ": not ended after " << Seconds(took) << "\n" << Log();
    EXPECT_LT(took, kStopGrace + kMargin) << c.name;
    if (c.service) {
      EXPECT_EQ(result.exit_code, 0) << c.name << "\n" << result.err;
    } else {
      EXPECT_NE(result.err.find("Stopping: the pass made no progress for 20 s after the stop"), std::string::npos)
          << c.name << "\n" << result.err;
    }
    EXPECT_NE(Log().find(" Processo Encerrado "), std::string::npos) << c.name << "\n" << Log();
    ExpectNextPassDeliversEveryRowOnce(c.name);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace velquor

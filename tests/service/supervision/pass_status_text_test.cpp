#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "service/supervision/pass_status_text.h"

#include "integration/errors.h"
#include "integration/log/date_time_text.h"
#include "service/linux/systemd_notify.h"
#include "integration/text_encoding.h"
#include "tests/support/control_character_texts.h"

namespace velquor {
namespace {

TimePoint At(int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 4;
  tm.tm_mday = 2;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

PassSummary Rows(int selected, int delivered, int failed) {
  PassSummary summary;
  summary.selected = selected;
  summary.delivered = delivered;
  summary.failed = failed;
  summary.oracle_opened = true;
  return summary;
}

TEST(PassStatusText, SaysWhatThePassDidWithItsRows) {
  struct Case {
    PassSummary summary;
    std::string text;
  };
  const auto counted = [](PassSummary summary, int pending) {
    summary.pending = pending;
    return summary;
  };
  PassSummary unconnected;
  unconnected.connection_error = "ORA-12154: TNS:could not resolve";
  const Case cases[] = {
      {Rows(0, 0, 0), "last pass 14:05:12: 0 delivered, 0 failed, 0 pending left"},
      // Every pending row was selected: those that failed are left.
      {Rows(39, 37, 2), "last pass 14:05:12: 37 delivered, 2 failed, 2 pending left"},
      // A pass that ended early leaves the rows it did not reach too.
      {Rows(10, 3, 1), "last pass 14:05:12: 3 delivered, 1 failed, 7 pending left"},
      // A full selection says no more than it knows, unless the figures counted them.
      {Rows(999, 999, 0), "last pass 14:05:12: 999 delivered, 0 failed, at least 0 pending left, more may wait"},
      {Rows(999, 0, 999), "last pass 14:05:12: 0 delivered, 999 failed, at least 999 pending left, more may wait"},
      {counted(Rows(999, 0, 999), 1020), "last pass 14:05:12: 0 delivered, 999 failed, 1020 pending left"},
      {unconnected,
       "last pass 14:05:12: 0 delivered, 0 failed, pending left unknown; connection failed: ORA-12154: TNS:could not "
       "resolve"},
  };
  for (const Case& c : cases) EXPECT_EQ(PassStatusText(At(14, 5, 12), c.summary), c.text);

  EXPECT_EQ(FailedPassStatusText(At(9, 0, 3), "File access denied"),
            "last pass 09:00:03 failed (see the system log): File access denied");
}

// The system log's line of a pass that failed as a whole: which pass (as its " Iniciado 2.1
// integracao " line in the activity log dates it), how far it had come, and which side failed.
TEST(PassStatusText, AFailedPassesSystemLogLineNamesThePassAndWhatFailed) {
  PassSummary opened = Rows(999, 37, 2);
  opened.firebird_opened = true;
  const struct {
    const char* what;
    PassSummary so_far;
    std::exception_ptr failure;
    std::string text;  // after "Pass begun <date-time text> failed "
  } cases[] = {
      {"marking a row", opened, std::make_exception_ptr(OracleError(3156, "ORA-03156: OCI call timed out")),
       "after 37 of 999 rows delivered and 2 failed: Oracle: ORA-03156: OCI call timed out"},
      {"a Firebird call", opened,
       std::make_exception_ptr(FirebirdError(335544726, "Error reading data from the connection.", true)),
       "after 37 of 999 rows delivered and 2 failed: Firebird: Error reading data from the connection."},
      {"the log", PassSummary{},
       std::make_exception_ptr(IoError(28, "I/O error 28", "/opt/velquor/bin/LogQVIntegracao.txt: No space left on device")),
       "before any row was selected: I/O error 28 (/opt/velquor/bin/LogQVIntegracao.txt: No space left on device)"},
      {"nothing selected", Rows(0, 0, 0), std::make_exception_ptr(Error("Delivery journal x: line 1 is bad")),
       "after 0 of 0 rows delivered and 0 failed: Delivery journal x: line 1 is bad"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      std::rethrow_exception(c.failure);
    } catch (const std::exception& e) {
      EXPECT_EQ(FailedPassSystemLogText(At(9, 0, 3), c.so_far, e),
                "Pass begun " + DateTimeText(At(9, 0, 3)) + " failed " + c.text);
    }
  }
}

TEST(PassStatusText, SaysHowFarAPassAtWorkHasCome) {
  const PassSummary so_far = Rows(999, 120, 3);
  EXPECT_EQ(RunningPassStatusText(At(14, 5, 12), so_far), "pass since 14:05:12: 120 delivered so far");
  EXPECT_EQ(StoppingPassStatusText(so_far), "waiting for the pass to end: 120 delivered so far");
  // A pass that followed another at once tells the run, and the backlog as the pass before left it.
  BacklogRun::SoFar run{At(14, 0, 2), 3, 10, 1998, Rows(999, 999, 0)};
  EXPECT_EQ(BacklogPassStatusText(run, so_far),
            "passes back to back since 14:00:02, pass 3 of at most 10: 2118 delivered so far; at least 0 pending "
            "left, more may wait");
  run.last_pass.pending = 8002;
  EXPECT_EQ(BacklogPassStatusText(run, so_far),
            "passes back to back since 14:00:02, pass 3 of at most 10: 2118 delivered so far; 8002 pending left");
  // During a stop the line says "stopping" and buys the stop the limit of the unit again.
  EXPECT_EQ(StopProgressMessage(StoppingPassStatusText(so_far)),
            "STATUS=stopping; waiting for the pass to end: 120 delivered so far\n"
            "EXTEND_TIMEOUT_USEC=300000000\n");
}

TEST(PassStatusText, FollowsTheStateNameOnOneLineOfTheNotifyMessage) {
  ServiceStatus status;
  status.current_state = ServiceState::kPaused;
  status.controls_accepted = kControlsAccepted;
  status.detail = "last pass 09:00:03 failed (see the system log): I/O error\r\nduring read";
  EXPECT_EQ(NotifyMessage(status),
            "STATUS=paused; last pass 09:00:03 failed (see the system log): I/O error\\r\\nduring read\n"
            "X_SERVICE_STATUS=type=0x110 state=7 controls=7 exit=0 specific=0 checkpoint=0 wait_hint=5000\n");
}

// A detail holds what a database said: its control characters show escaped, so that the datagram
// keeps its own lines and a terminal that shows systemctl status acts on none of them.
TEST(PassStatusText, TheDetailShowsItsControlCharactersEscaped) {
  ServiceStatus status;
  status.current_state = ServiceState::kRunning;
  status.controls_accepted = kControlsAccepted;
  for (const testing::ControlCharacterText& c : testing::ControlCharacterTexts()) {
    SCOPED_TRACE(c.what);
    status.detail = FailedPassStatusText(At(9, 0, 3), c.text);
    EXPECT_EQ(NotifyMessage(status),
              "READY=1\nSTATUS=running; last pass 09:00:03 failed (see the system log): " + c.shown +
                  "\nX_SERVICE_STATUS=type=0x110 state=4 controls=7 exit=0 specific=0 checkpoint=0 wait_hint=5000\n");
    EXPECT_EQ(StopProgressMessage(c.text), "STATUS=stopping; " + c.shown + "\nEXTEND_TIMEOUT_USEC=300000000\n");
  }
  // A long detail is cut before an escape that would not fit whole.
  status.detail = std::string(196, 'a') + "\x1b\x1b";
  EXPECT_NE(NotifyMessage(status).find("STATUS=running; " + std::string(196, 'a') + "…\n"), std::string::npos);
}

// A stop that waits for the pass is no "stopped" service yet: its reports, stop pending and
// stopped alike, say "stopping" and what it waits for, and buy the stop its limit.
TEST(PassStatusText, AStopWaitingForThePassSaysStoppingInItsReports) {
  ServiceStatus status;
  status.controls_accepted = kControlsAccepted;
  status.detail = "pass since 14:05:12: 120 delivered so far";
  status.stop_wait = StoppingPassStatusText(PassSummary{999, 120, 3, std::nullopt, ""});
  const std::string stopping =
      "STATUS=stopping; waiting for the pass to end: 120 delivered so far\nEXTEND_TIMEOUT_USEC=300000000\n";
  status.current_state = ServiceState::kStopPending;
  EXPECT_EQ(NotifyMessage(status),
            "STOPPING=1\n" + stopping +
                "X_SERVICE_STATUS=type=0x110 state=3 controls=7 exit=0 specific=0 checkpoint=0 wait_hint=5000\n");
  status.current_state = ServiceState::kStopped;
  EXPECT_EQ(NotifyMessage(status),
            stopping + "X_SERVICE_STATUS=type=0x110 state=1 controls=7 exit=0 specific=0 checkpoint=0 wait_hint=5000\n");
}

// systemd ignores a notification of 4 KiB or more: a long message (a Firebird one may pass 4 KiB)
// is cut to about 200 bytes, between two characters, so that every later report still counts.
TEST(PassStatusText, ALongDetailIsCutBetweenCharacters) {
  ServiceStatus status;
  status.current_state = ServiceState::kRunning;
  status.controls_accepted = kControlsAccepted;
  for (const std::string& head : {std::string("x"), std::string("xy")}) {
    status.detail = head;
    for (int i = 0; i < 3000; ++i) status.detail += "ção ";
    const std::string message = NotifyMessage(status);
    const size_t start = message.find("STATUS=running; ") + 16;
    const std::string shown = message.substr(start, message.find('\n', start) - start);
    EXPECT_LE(shown.size(), 200u) << head;
    EXPECT_GE(shown.size(), 180u) << head;
    EXPECT_TRUE(IsValidUtf8(shown)) << shown;
    ASSERT_TRUE(shown.ends_with("…")) << shown;
    EXPECT_TRUE(status.detail.starts_with(shown.substr(0, shown.size() - std::string("…").size()))) << shown;
    EXPECT_LT(message.size(), 1024u);
  }
  status.detail = std::string(200, 'a');  // short enough: whole
  EXPECT_NE(NotifyMessage(status).find("STATUS=running; " + status.detail + "\n"), std::string::npos);
}

}  // namespace
}  // namespace velquor

#pragma once

#include <exception>
#include <string>

#include "integration/system/clock.h"
#include "integration/pass/pass_summary.h"
#include "service/supervision/backlog_run.h"

namespace velquor {

// The administrator's line about the last pass, shown after the state's name by systemctl
// status: "last pass 14:05:12: 37 delivered, 2 failed, 0 pending left", with ", more may wait"
// after a full pass and "; connection failed: <message>" when the databases did not open.
std::string PassStatusText(TimePoint end, const PassSummary& summary);

// The line for a pass that failed as a whole, whose message went to the system log.
std::string FailedPassStatusText(TimePoint end, const std::string& message);

// The system log's entry for that pass: the date-time text of its beginning (as the activity log
// dates its " Iniciado 2.1 integracao " line), how far it had come and what failed: "Pass begun
// 03/05/26 14:05:12 failed after 37 of 999 rows delivered and 2 failed: Oracle: ORA-03156: OCI
// call timed out", or "before any row was selected" when Oracle had not opened; the failure's
// text as the system log has it (SystemLogText), after "Oracle: " or "Firebird: " when a
// database's client raised it.
std::string FailedPassSystemLogText(TimePoint began, const PassSummary& so_far, const std::exception& failure);

// The line while a pass is at work: "pass since 14:05:12: 120 delivered so far".
std::string RunningPassStatusText(TimePoint start, const PassSummary& so_far);

// The line while a pass that followed another at once is at work: the run and the backlog, "passes
// back to back since 14:05:12, pass 3 of at most 10: 2118 delivered so far; 8002 pending left",
// the rows the pass before left as the line after a pass says them.
std::string BacklogPassStatusText(const BacklogRun::SoFar& run, const PassSummary& so_far);

// The line while a stop waits for the pass to end: "waiting for the pass to end: 120 delivered
// so far".
std::string StoppingPassStatusText(const PassSummary& so_far);

}  // namespace velquor

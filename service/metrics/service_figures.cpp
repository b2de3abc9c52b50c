#include "service/metrics/service_figures.h"

namespace velquor {

void ServiceFigures::PassBegins(ClockReading at) { pass_begun = at; }

void ServiceFigures::PassEnded(ClockReading at, const PassSummary& summary) {
  if (!pass_begun) return;
  last_pass_start = pass_begun->wall;
  last_pass_end = at.wall;
  last_pass_duration = at.monotonic - pass_begun->monotonic;
  pass_begun.reset();
  if (summary.oracle_opened && summary.firebird_opened) last_connected_pass_end = at.wall;
  last_pass = summary;
  delivered_total += summary.delivered;
  failed_total += summary.failed;
  settled_total += summary.settled;
}

}  // namespace velquor

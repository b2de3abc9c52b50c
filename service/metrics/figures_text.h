#pragma once

#include <string>

#include "integration/system/clock.h"
#include "service/metrics/service_figures.h"

namespace velquor {

// The figures in the Prometheus text format, as a node exporter reads them from a .prom file: a
// HELP and a TYPE line for each, names prefixed velquor_, times in seconds since the epoch. A
// figure the service does not know yet (before the first pass, a count it could not make) is left
// out rather than shown as 0.
std::string FiguresText(const ServiceFigures& figures, TimePoint written);

}  // namespace velquor

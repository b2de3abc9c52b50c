#include "service/metrics/figures_text.h"

#include <cstdio>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/scratch_folder.h"

namespace velquor {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const TimePoint kStart = TimePoint(milliseconds(1765634400250));

// The moment this long after kStart, both clocks going alike.
ClockReading After(milliseconds since_start) { return {kStart + since_start, MonotonicTime(since_start)}; }

// The figures after two passes: one that delivered, failed and settled rows, and one whose
// Firebird database did not open.
ServiceFigures Started(uint32_t period_ms) {
  ServiceFigures f;
  f.started = kStart;
  f.period_ms = period_ms;
  return f;
}

ServiceFigures AfterTwoPasses() {
  ServiceFigures f = Started(300000);
  PassSummary first;
  first.selected = 4;
  first.delivered = 2;
  first.failed = 1;
  first.oracle_opened = first.firebird_opened = true;
  first.settled = 1;
  first.unsettled = 1;
  first.pending = 3;
  first.pending_with_error = 2;
  f.PassBegins(After(seconds(300)));
  f.PassEnded(After(seconds(302)), first);
  PassSummary second;
  second.selected = 2;
  second.failed = 2;
  second.connection_error = "Database name is missing";
  second.oracle_opened = true;
  second.unsettled = 1;
  second.pending = 3;
  second.pending_with_error = 3;
  f.PassBegins(After(seconds(602)));
  f.PassEnded(After(milliseconds(603500)), second);
  return f;
}

// Before the first pass only what the service knows is there; nothing stands in as a 0 for a
// time or a count it has not seen.
TEST(FiguresText, AtTheStartTellsOnlyWhatIsKnown) {
  const ServiceFigures f = Started(96);
  const std::string text = FiguresText(f, kStart + milliseconds(5));
  const std::string version_line = text.substr(0, text.find("# HELP velquor_start"));
  EXPECT_TRUE(std::regex_match(version_line, std::regex("# HELP velquor_build_info .*\n"
                                                        "# TYPE velquor_build_info gauge\n"
                                                        "velquor_build_info\\{version=\"[0-9][^\"]*\"\\} 1\n")))
      << version_line;
  EXPECT_EQ(text.substr(version_line.size()),
            "# HELP velquor_start_timestamp_seconds When the service started.\n"
            "# TYPE velquor_start_timestamp_seconds gauge\n"
            "velquor_start_timestamp_seconds 1765634400.250\n"
            "# HELP velquor_figures_written_timestamp_seconds When the service wrote these figures: at its start, "
            "when a pass begins and ends, at its stop.\n"
            "# TYPE velquor_figures_written_timestamp_seconds gauge\n"
            "velquor_figures_written_timestamp_seconds 1765634400.255\n"
            "# HELP velquor_pass_period_seconds Time from the end of one pass to the start of the next (MINUTOS).\n"
            "# TYPE velquor_pass_period_seconds gauge\n"
            "velquor_pass_period_seconds 0.096\n"
            "# HELP velquor_pass_in_progress 1 while a pass runs, 0 between passes.\n"
            "# TYPE velquor_pass_in_progress gauge\n"
            "velquor_pass_in_progress 0\n"
            "# HELP velquor_delivered_rows_total Rows stored in Firebird and marked X since the service started.\n"
            "# TYPE velquor_delivered_rows_total counter\n"
            "velquor_delivered_rows_total 0\n"
            "# HELP velquor_failed_rows_total Rows that got an error text and stayed pending since the service "
            "started, once per pass.\n"
            "# TYPE velquor_failed_rows_total counter\n"
            "velquor_failed_rows_total 0\n"
            "# HELP velquor_settled_journal_records_total Deliveries an earlier pass left unsettled and settled "
            "since the service started.\n"
            "# TYPE velquor_settled_journal_records_total counter\n"
            "velquor_settled_journal_records_total 0\n");
}

// The counters add up every pass; the rest is the last pass's, and the last pass in which both
// databases opened stays the one before a pass that could not open one.
TEST(FiguresText, TellTheLastPassAndAddUpThePasses) {
  ServiceFigures f = AfterTwoPasses();
  f.PassBegins(After(seconds(904)));  // a third pass is at work
  const std::string text = FiguresText(f, kStart + seconds(905));
  for (const char* line : {
           "velquor_figures_written_timestamp_seconds 1765635305.250\n",
           "velquor_pass_period_seconds 300.000\n",
           "velquor_pass_in_progress 1\n",
           "velquor_last_pass_start_timestamp_seconds 1765635002.250\n",
           "velquor_last_pass_end_timestamp_seconds 1765635003.750\n",
           "velquor_last_pass_duration_seconds 1.500\n",
           "velquor_last_connected_pass_end_timestamp_seconds 1765634702.250\n",
           "velquor_database_open{database=\"oracle\"} 1\nvelquor_database_open{database=\"firebird\"} 0\n",
           "velquor_delivered_rows_total 2\n",
           "velquor_failed_rows_total 3\n",
           "velquor_settled_journal_records_total 1\n",
           "velquor_pending_rows 3\n",
           "velquor_pending_error_rows 3\n",
           "velquor_unsettled_journal_records 1\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  }
  // Every figure with its help and type, in the order of the file.
  std::string names;
  const std::regex type_line("# TYPE (\\w+) (\\w+)\n");
  for (std::sregex_iterator m(text.begin(), text.end(), type_line), end; m != end; ++m)
    names += (*m)[1].str() + " " + (*m)[2].str() + "\n";
  EXPECT_EQ(names,
            "velquor_build_info gauge\n"
            "velquor_start_timestamp_seconds gauge\n"
            "velquor_figures_written_timestamp_seconds gauge\n"
            "velquor_pass_period_seconds gauge\n"
            "velquor_pass_in_progress gauge\n"
            "velquor_last_pass_start_timestamp_seconds gauge\n"
            "velquor_last_pass_end_timestamp_seconds gauge\n"
            "velquor_last_pass_duration_seconds gauge\n"
            "velquor_last_connected_pass_end_timestamp_seconds gauge\n"
            "velquor_database_open gauge\n"
            "velquor_delivered_rows_total counter\n"
            "velquor_failed_rows_total counter\n"
            "velquor_settled_journal_records_total counter\n"
            "velquor_pending_rows gauge\n"
            "velquor_pending_error_rows gauge\n"
            "velquor_unsettled_journal_records gauge\n");
}

// A pass that never began (the settings could not be read before it) changes nothing.
TEST(FiguresText, AnEndWithoutABeginningChangesNothing) {
  ServiceFigures f = AfterTwoPasses();
  const std::string before = FiguresText(f, kStart);
  PassSummary summary;
  summary.delivered = 5;
  f.PassEnded(After(seconds(999)), summary);
  EXPECT_EQ(FiguresText(f, kStart), before);
}

// A wall clock set during a pass, an hour either way, moves the pass's end as a time of day; how
// long the pass took is the monotonic clock's.
TEST(FiguresText, ThePassDurationIsTheMonotonicClocksWhateverTheWallClockDid) {
  for (const auto step : {std::chrono::hours(1), -std::chrono::hours(1)}) {
    ServiceFigures f = Started(300000);
    f.PassBegins(After(seconds(300)));
    ClockReading end = After(seconds(304));
    end.wall += step;
    f.PassEnded(end, PassSummary{});
    const std::string text = FiguresText(f, end.wall);
    EXPECT_NE(text.find("\nvelquor_last_pass_duration_seconds 4.000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nvelquor_last_pass_end_timestamp_seconds " +
                        std::to_string(std::chrono::duration_cast<seconds>(end.wall.time_since_epoch()).count()) +
                        ".250\n"),
              std::string::npos)
        << text;
  }
}

// Prometheus's own checker finds the format right and the names as its conventions want them.
TEST(FiguresText, PromtoolFindsNoProblem) {
  testing::ScratchFolder folder;
  const std::string file = folder.File("velquor.prom");
  testing::WriteFileBytes(file, FiguresText(AfterTwoPasses(), kStart + seconds(905)));
  FILE* promtool = popen(("promtool check metrics < " + file + " 2>&1").c_str(), "r");
  ASSERT_NE(promtool, nullptr);
  std::string said;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, promtool)) said += buffer;
  EXPECT_EQ(pclose(promtool), 0) << said;
  EXPECT_EQ(said, "");
}

}  // namespace
}  // namespace velquor

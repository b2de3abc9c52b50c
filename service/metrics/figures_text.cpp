#include "service/metrics/figures_text.h"

#include <charconv>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace velquor {
namespace {

using Samples = std::vector<std::pair<std::string, std::string>>;  // labels, value

std::string Seconds(std::chrono::duration<double> d) {
  const double seconds = d.count();
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 3).ptr;
  return std::string(text, end);
}

std::string Timestamp(TimePoint at) { return Seconds(at.time_since_epoch()); }

class Exposition {
 public:
  void Add(const std::string& name, const char* type, const char* help, const Samples& samples) {
    text_ += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    for (const auto& [labels, value] : samples) text_ += name + labels + " " + value + "\n";
  }
  void Gauge(const std::string& name, const char* help, const std::string& value) {
    Add(name, "gauge", help, {{"", value}});
  }
  void Gauge(const std::string& name, const char* help, const std::optional<TimePoint>& at) {
    if (at) Gauge(name, help, Timestamp(*at));
  }
  void Gauge(const std::string& name, const char* help, const std::optional<int>& count) {
    if (count) Gauge(name, help, std::to_string(*count));
  }
  void Counter(const std::string& name, const char* help, int64_t count) {
    Add(name, "counter", help, {{"", std::to_string(count)}});
  }
  std::string Text() && { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace

std::string FiguresText(const ServiceFigures& f, TimePoint written) {
  Exposition e;
  e.Add("velquor_build_info", "gauge", "The version of the Velquor service that wrote these figures.",
        {{"{version=\"" VELQUOR_VERSION "\"}", "1"}});
  e.Gauge("velquor_start_timestamp_seconds", "When the service started.", Timestamp(f.started));
  e.Gauge("velquor_figures_written_timestamp_seconds",
          "When the service wrote these figures: at its start, when a pass begins and ends, at its stop.",
          Timestamp(written));
  e.Gauge("velquor_pass_period_seconds", "Time from the end of one pass to the start of the next (MINUTOS).",
          Seconds(std::chrono::milliseconds(f.period_ms)));
  e.Gauge("velquor_pass_in_progress", "1 while a pass runs, 0 between passes.", f.pass_begun ? "1" : "0");
  e.Gauge("velquor_last_pass_start_timestamp_seconds", "When the last pass that ended began.", f.last_pass_start);
  e.Gauge("velquor_last_pass_end_timestamp_seconds", "When the last pass ended.", f.last_pass_end);
  if (f.last_pass_duration)
    e.Gauge("velquor_last_pass_duration_seconds", "How long the last pass took.", Seconds(*f.last_pass_duration));
  e.Gauge("velquor_last_connected_pass_end_timestamp_seconds",
          "When the last pass in which both databases opened ended.", f.last_connected_pass_end);
  if (f.last_pass_end)
    e.Add("velquor_database_open", "gauge", "1 when the database opened in the last pass, 0 when it did not.",
          {{"{database=\"oracle\"}", f.last_pass.oracle_opened ? "1" : "0"},
           {"{database=\"firebird\"}", f.last_pass.firebird_opened ? "1" : "0"}});
  e.Counter("velquor_delivered_rows_total", "Rows stored in Firebird and marked X since the service started.",
            f.delivered_total);
  e.Counter("velquor_failed_rows_total",
            "Rows that got an error text and stayed pending since the service started, once per pass.",
            f.failed_total);
  e.Counter("velquor_settled_journal_records_total",
            "Deliveries an earlier pass left unsettled and settled since the service started.",
            f.settled_total);
  e.Gauge("velquor_pending_rows", "Pending rows of the source table after the last pass.", f.last_pass.pending);
  e.Gauge("velquor_pending_error_rows", "Pending rows that carry an error text after the last pass.",
          f.last_pass.pending_with_error);
  // The names stay those the alert rules and dashboards know; they count the proofs in Firebird too.
  e.Gauge("velquor_unsettled_journal_records",
          "Deliveries whose X is not settled after the last pass: proofs in Firebird, an older journal's records.",
          f.last_pass.unsettled);
  return std::move(e).Text();
}

}  // namespace velquor

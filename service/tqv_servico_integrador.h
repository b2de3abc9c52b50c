#pragma once

#include <chrono>
#include <string>

#include "integration/system/clock.h"
#include "integration/pass/integration_pass.h"
#include "service/supervision/backlog_run.h"
#include "service/framework/message_loop.h"
#include "service/framework/service.h"
#include "service/framework/service_platform.h"
#include "service/supervision/pass_progress.h"
#include "service/service_names.h"
#include "service/metrics/figures_publisher.h"
#include "service/supervision/stop_grace.h"

namespace velquor {

// The integration service: the pass with its settings and databases, hosted by the service
// framework, with the timer Tempo that runs one pass every MINUTOS, counted from the end of
// the previous pass; while a backlog lasts, up to PASSES_SEGUIDAS passes follow one another at
// once, each a tick of its own.
class TQVServicoIntegrador : public Service, public TIntegracao {
 public:
  // folder holds the settings file and the activity log (with its trailing '/').
  TQVServicoIntegrador(ServicePlatform& platform, MessageLoop& loop, std::string folder, const Clock& clock);

  // Ticks on the main thread; created disarmed with its design period of a minute.
  Timer Tempo;
  // Ticks on the main thread while it turns outside a pass, so that the watchdog hears of it.
  Timer Pulso;

  // The timer's tick: one pass with the timer off, so that passes never overlap.
  void TempoTimer();

  // Alive while the pass in hand moved within kMostTimeWithoutMoving, or, with none in hand, the
  // main loop turned within kMostTimeLoopStill.
  bool Alive() const override;

 protected:
  void ServiceStart(bool& started) override;
  void ServiceExecute() override;
  void ServiceStop(bool& stopped) override;

  // The pass at work, in the status line every few seconds: "running; pass since ...", and
  // after a stop "stopping; waiting for the pass to end: ...", which also buys the stop more time.
  // A pass that stalls after a stop gives up its database calls in hand (see StopGrace).
  void OnPassBegins() override;
  void OnRowDone() override;
  void OnPassMoved() override;

  // While a tick's pass is in hand, a stop waits for it: "waiting for the pass to end: ...".
  std::optional<std::string> StopWaitsFor() const override;

 private:
  void ReportPassProgress(bool at_once);
  // The figures go where the settings the ticks read last say.
  void PublishFigures(const std::function<void(ServiceFigures&)>& change);

  // Written at the start, when a pass begins and ends, and at the stop.
  FiguresPublisher figures_{[this](const std::string& failure) { LogMessage(failure); }};

  PassProgress pass_progress_;
  uint32_t period_ms_ = 0;  // the period ServiceStart set
  BacklogRun backlog_run_;
  TimePoint pass_start_{};
  std::chrono::steady_clock::time_point last_progress_report_{};
  ServiceState progress_state_ = ServiceState::kStopped;  // the state of the last progress report
  StopGrace stop_grace_{pass_progress_};
};

}  // namespace velquor

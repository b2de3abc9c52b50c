#include "service/tqv_servico_integrador.h"

#include <exception>
#include <string>

#include "integration/pass/exclusive_pass.h"
#include "service/metrics/figures_file.h"
#include "service/supervision/pass_status_text.h"

namespace velquor {
namespace {

// The tick of a pass that follows at once (a period of 0 would disarm the timer).
constexpr uint32_t kAtOnceMs = 1;

bool Stopping(ServiceState state) { return state == ServiceState::kStopPending || state == ServiceState::kStopped; }

}  // namespace

TQVServicoIntegrador::TQVServicoIntegrador(ServicePlatform& platform, MessageLoop& loop, std::string folder,
                                           const Clock& clock)
    : Service(platform, kServiceName, kServiceDisplayName),
      TIntegracao(std::move(folder), clock),
      Tempo(loop, 60000, [this] { TempoTimer(); }),
      Pulso(loop, static_cast<uint32_t>(std::chrono::milliseconds(kLoopTurnInterval).count()),
            [this] { pass_progress_.LoopTurned(); }) {}

void TQVServicoIntegrador::ServiceStart(bool&) {
  GravarLog(" Iniciado Servico 1.1 " + AgoraTexto());
  // The settings fields belong to the ticks on the main thread: this thread reads its own copy.
  const CamposConfiguracao settings = ReadSettings();
  // The field's bit pattern is the period; a negative one is a very long one.
  period_ms_ = static_cast<uint32_t>(settings.MINUTOS);
  Tempo.SetInterval(period_ms_);
  figures_.SetPath(FiguresFilePath(Folder(), settings.ARQUIVO_METRICAS));
  const TimePoint now = clock().Now();
  figures_.Publish(now, [&](ServiceFigures& f) {
    f.started = now;
    f.period_ms = Tempo.Interval();
  });
  Tempo.SetEnabled(true);
  Pulso.SetEnabled(true);
}

void TQVServicoIntegrador::ServiceExecute() {
  ReadSettings();  // for its log line and its failures; the fields belong to the ticks
  Service::ServiceExecute();
}

void TQVServicoIntegrador::ServiceStop(bool&) {
  Tempo.SetEnabled(false);
  figures_.Publish(clock().Now());
  stop_grace_.StopRequested();
}

void TQVServicoIntegrador::TempoTimer() {
  Tempo.SetEnabled(false);
  // A tick that comes after a stop (one that follows a pass at once, say) begins no pass.
  if (Stopping(Status())) return;
  bool ran = false;
  const TimePoint began = clock().Now();
  pass_progress_.Begin();
  backlog_run_.PassBegins(began);
  // A pass that began has ended, whether normally or not; a skipped one changes no figure.
  const auto pass_ended = [this](ServiceFigures& f) { f.PassEnded(ReadBoth(clock()), UltimaPassagem()); };
  try {
    ran = RunPassAlone(*this);  // skipped, with a log line, while another process runs a pass
    stop_grace_.PassEnds();
  } catch (const std::exception& e) {
    // The system log gets the failure with the pass it ended and how far that pass had come.
    const Error failed(FailedPassSystemLogText(began, pass_progress_.InHand().value_or(PassSummary{}), e));
    pass_progress_.End();
    PublishFigures(pass_ended);
    stop_grace_.PassEnds();
    ReportStatusDetail(FailedPassStatusText(clock().Now(), e.what()));
    backlog_run_.End();
    Tempo.SetInterval(period_ms_);
    Tempo.SetEnabled(true);
    throw failed;
  }
  pass_progress_.End();
  PublishFigures(pass_ended);
  // A skipped pass leaves the line about the last pass that ran.
  if (ran) ReportStatusDetail(PassStatusText(clock().Now(), UltimaPassagem()));
  // Re-armed with the period ServiceStart set (the MINUTOS just read waits for a restart), or at
  // once while a backlog lasts and no stop came.
  bool follows = false;
  if (ran)
    follows = backlog_run_.NextFollows(UltimaPassagem(), PASSES_SEGUIDAS);
  else
    backlog_run_.End();
  Tempo.SetInterval(follows && !Stopping(Status()) ? kAtOnceMs : period_ms_);
  Tempo.SetEnabled(true);
}

void TQVServicoIntegrador::OnPassBegins() {
  const ClockReading start = ReadBoth(clock());
  pass_start_ = start.wall;
  pass_progress_.Moved(UltimaPassagem());
  PublishFigures([start](ServiceFigures& f) { f.PassBegins(start); });
  stop_grace_.PassBegins(
      GivingUpTheCallsOf(*this, [this](const std::string& text) { LogMessage("Service stop: " + text); }));
  ReportPassProgress(true);
}

void TQVServicoIntegrador::PublishFigures(const std::function<void(ServiceFigures&)>& change) {
  figures_.SetPath(FiguresFilePath(Folder(), ARQUIVO_METRICAS));
  figures_.Publish(clock().Now(), change);
}

void TQVServicoIntegrador::OnRowDone() {
  pass_progress_.Moved(UltimaPassagem());
  ReportPassProgress(false);
}

void TQVServicoIntegrador::OnPassMoved() { pass_progress_.Moved(UltimaPassagem()); }

bool TQVServicoIntegrador::Alive() const { return pass_progress_.AliveAt(std::chrono::steady_clock::now()); }

std::optional<std::string> TQVServicoIntegrador::StopWaitsFor() const {
  const std::optional<PassSummary> in_hand = pass_progress_.InHand();
  if (!in_hand) return std::nullopt;
  return StoppingPassStatusText(*in_hand);
}

void TQVServicoIntegrador::ReportPassProgress(bool at_once) {
  const auto now = std::chrono::steady_clock::now();
  const ServiceState state = Status();
  // A stop that came since the last report is told at once.
  if (!at_once && state == progress_state_ && now - last_progress_report_ < kProgressReportInterval) return;
  last_progress_report_ = now;
  progress_state_ = state;
  if (Stopping(state))
    ReportStopProgress(StoppingPassStatusText(UltimaPassagem()));
  else if (const std::optional<BacklogRun::SoFar> run = backlog_run_.InRun())
    ReportStatusDetail(BacklogPassStatusText(*run, UltimaPassagem()));
  else
    ReportStatusDetail(RunningPassStatusText(pass_start_, UltimaPassagem()));
}

}  // namespace velquor

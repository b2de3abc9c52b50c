#include "service/tqv_servico_integrador.h"

#include "integration/pass/exclusive_pass.h"
#include "service/pass_status_text.h"

namespace velquor {

TQVServicoIntegrador::TQVServicoIntegrador(ServicePlatform& platform, MessageLoop& loop, std::string folder,
                                           const Clock& clock)
    : Service(platform, kServiceName, kServiceDisplayName),
      TIntegracao(std::move(folder), clock),
      Tempo(loop, 60000, [this] { TempoTimer(); }) {}

void TQVServicoIntegrador::ServiceStart(bool&) {
  GravarLog(" Iniciado Servico 1.1 " + AgoraTexto());
  // The settings fields belong to the ticks on the main thread: this thread reads its own copy.
  // The field's bit pattern is the period; a negative one is a very long one.
  Tempo.SetInterval(static_cast<uint32_t>(ReadSettings().MINUTOS));
  Tempo.SetEnabled(true);
}

void TQVServicoIntegrador::ServiceExecute() {
  ReadSettings();  // for its log line and its failures; the fields belong to the ticks
  Service::ServiceExecute();
}

void TQVServicoIntegrador::ServiceStop(bool&) { Tempo.SetEnabled(false); }

void TQVServicoIntegrador::TempoTimer() {
  Tempo.SetEnabled(false);
  bool ran = false;
  try {
    ran = RunPassAlone(*this);  // skipped, with a log line, while another process runs a pass
  } catch (const std::exception& e) {
    ReportStatusDetail(FailedPassStatusText(clock().Now(), e.what()));
    Tempo.SetEnabled(true);
    throw;
  }
  // A skipped pass leaves the line about the last pass that ran.
  if (ran) ReportStatusDetail(PassStatusText(clock().Now(), UltimaPassagem()));
  // Re-armed with the period ServiceStart set; the MINUTOS just read waits for a restart.
  Tempo.SetEnabled(true);
}

}  // namespace velquor

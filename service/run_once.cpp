#include "service/run_once.h"

#include <cstdio>
#include <exception>
#include <string>

#include "integration/log/activity_log.h"
#include "integration/pass/exclusive_pass.h"
#include "integration/system/program_folder.h"
#include "service/stop_grace.h"

namespace velquor {
namespace {

void Say(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// The pass with the stop grace watching it.
class ForegroundPass : public TIntegracao {
 public:
  ForegroundPass(std::string folder, const Clock& clock, PassProgress& progress, StopGrace& grace)
      : TIntegracao(std::move(folder), clock), progress_(progress), grace_(grace) {}
  ~ForegroundPass() override {
    grace_.PassEnds();
    progress_.End();
  }

 protected:
  void OnPassBegins() override {
    progress_.Begin();
    grace_.PassBegins(GivingUpTheCallsOf(*this, [](const std::string& text) { Say("Stopping: " + text); }));
  }
  void OnRowDone() override { progress_.Moved(UltimaPassagem()); }
  void OnPassMoved() override { progress_.Moved(UltimaPassagem()); }

 private:
  PassProgress& progress_;
  StopGrace& grace_;
};

}  // namespace

int RunOnce(PassProgress& progress, StopGrace& grace) {
  try {
    const SystemClock clock;
    ForegroundPass pass(ExecutableFolder(), clock, progress, grace);
    if (!RunPassAlone(pass)) {
      Say(kOtherPassRunning);
      return kOnceCouldNotRun;
    }
    const PassSummary& summary = pass.UltimaPassagem();
    if (summary.connection_error) {
      Say("Could not connect to " + summary.connection_target + ": " + *summary.connection_error);
      return kOnceCouldNotConnect;
    }
    const std::string of_selected = " of " + std::to_string(summary.selected) + " rows ";
    if (summary.failed > 0) {
      Say(std::to_string(summary.failed) + of_selected + "failed and stay pending: their error texts are in " +
          pass.FIELD_ERRO + " of " + pass.NOME_TABELA + " and in " + pass.Folder() + kActivityLogFileName);
    }
    // A stop that came after the last row leaves the pass's code as it was.
    if (summary.stopped && summary.NotReached() > 0) {
      Say("The pass was stopped: " + std::to_string(summary.NotReached()) + of_selected +
          "were left pending for the next pass");
      return kOnceStopped;
    }
    return summary.failed > 0 ? kOnceRowsFailed : kOncePassClean;
  } catch (const std::exception& e) {
    Say(SystemLogText(e));  // the file and the system's words, as the system log has them
    return kOnceCouldNotRun;
  }
}

}  // namespace velquor

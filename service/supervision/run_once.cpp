#include "service/supervision/run_once.h"

#include <cstdio>
#include <exception>
#include <string>

#include "integration/log/activity_log.h"
#include "integration/pass/exclusive_pass.h"
#include "integration/system/program_folder.h"
#include "service/supervision/stop_grace.h"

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
    const OnceOutcome outcome =
        OnceOutcomeOf(pass.UltimaPassagem(), {pass.FIELD_ERRO, pass.NOME_TABELA,
                                              pass.Folder() + kActivityLogFileName, pass.CAMINHO_FIREBIRD});
    for (const std::string& line : outcome.lines) Say(line);
    return outcome.code;
  } catch (const std::exception& e) {
    Say(SystemLogText(e));  // the file and the system's words, as the system log has them
    return kOnceCouldNotRun;
  }
}

}  // namespace velquor

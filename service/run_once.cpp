#include "service/run_once.h"

#include <cstdio>
#include <exception>
#include <string>

#include "integration/log/activity_log.h"
#include "integration/pass/exclusive_pass.h"
#include "integration/system/program_folder.h"

namespace velquor {
namespace {

void Say(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

}  // namespace

int RunOnce() {
  try {
    const SystemClock clock;
    TIntegracao pass(ExecutableFolder(), clock);
    if (!RunPassAlone(pass)) {
      Say(kOtherPassRunning);
      return kOnceCouldNotRun;
    }
    const PassSummary& summary = pass.UltimaPassagem();
    if (summary.connection_error) {
      Say("Could not connect to " + summary.connection_target + ": " + *summary.connection_error);
      return kOnceCouldNotConnect;
    }
    if (summary.failed > 0) {
      Say(std::to_string(summary.failed) + " of " + std::to_string(summary.selected) +
          " rows failed and stay pending: their error texts are in " + pass.FIELD_ERRO + " of " + pass.NOME_TABELA +
          " and in " + pass.Folder() + kActivityLogFileName);
      return kOnceRowsFailed;
    }
    return kOncePassClean;
  } catch (const std::exception& e) {
    Say(SystemLogText(e));  // the file and the system's words, as the system log has them
    return kOnceCouldNotRun;
  }
}

}  // namespace velquor

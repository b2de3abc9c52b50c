/*
 * Runs a pass only while a local holds its folder's lock, so returning or throwing ends the hold.
 */
#include "integration/pass/exclusive_pass.h"

#include <string>

#include "integration/pass/pass_lock.h"

namespace velquor {

bool RunPassAlone(TIntegracao& pass) {
  const std::optional<PassLock> lock = PassLock::TryTake(pass.Folder());
  if (!lock) {
    pass.GravarLog(std::string(" ") + kOtherPassRunning + " " + pass.AgoraTexto());
    return false;
  }
  // A settings error thrown here leaves UltimaPassagem() unchanged, since IntegrarRegistros has
  // not yet reset the summary.
  pass.CarregarConfiguracao();
  pass.IntegrarRegistros();
  return true;
}

}  // namespace velquor

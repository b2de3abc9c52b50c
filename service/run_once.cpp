#include "service/run_once.h"

#include <cstdio>
#include <exception>

#include "integration/integration_pass.h"
#include "integration/program_folder.h"

namespace velquor {

int RunOnce() {
  try {
    const SystemClock clock;
    TIntegracao pass(ExecutableFolder(), clock);
    pass.CarregarConfiguracao();
    pass.IntegrarRegistros();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

}  // namespace velquor

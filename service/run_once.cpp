#include "service/run_once.h"

#include <cstdio>
#include <exception>

#include "integration/pass/exclusive_pass.h"
#include "integration/system/program_folder.h"

namespace velquor {

int RunOnce() {
  try {
    const SystemClock clock;
    TIntegracao pass(ExecutableFolder(), clock);
    if (RunPassAlone(pass)) return 0;
    std::fprintf(stderr, "%s\n", kOtherPassRunning);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

}  // namespace velquor

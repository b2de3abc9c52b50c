#include "service/run_once.h"

#include <cstdio>
#include <exception>

#include "integration/pass/exclusive_pass.h"
#include "integration/system/program_folder.h"
#include "service/stop_grace.h"

namespace velquor {
namespace {

// The pass with the stop grace watching it.
class ForegroundPass : public TIntegracao {
 public:
  ForegroundPass(std::string folder, const Clock& clock, StopGrace& grace)
      : TIntegracao(std::move(folder), clock), grace_(grace) {}
  ~ForegroundPass() override { grace_.PassEnds(); }

 protected:
  void OnPassBegins() override {
    grace_.PassBegins([this](const std::string& reason) {
      std::fprintf(stderr, "Stopping: %s; the Firebird call in hand is cancelled\n", reason.c_str());
      CancelPass(reason);
    });
  }
  void OnRowDone() override { grace_.Progress(); }

 private:
  StopGrace& grace_;
};

}  // namespace

int RunOnce(StopGrace& grace) {
  try {
    const SystemClock clock;
    ForegroundPass pass(ExecutableFolder(), clock, grace);
    if (RunPassAlone(pass)) return 0;
    std::fprintf(stderr, "%s\n", kOtherPassRunning);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

}  // namespace velquor

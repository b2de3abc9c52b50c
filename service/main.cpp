#include <cstdio>
#include <exception>

#include "service/check/operator_check.h"
#include "integration/system/clock.h"
#include "integration/firebird/firebird_client.h"
#include "integration/system/leak_check.h"
#include "integration/system/program_folder.h"
#include "service/framework/application_error.h"
#include "service/framework/command_line.h"
#include "service/linux/check_environment.h"
#include "service/linux/control_signals.h"
#include "service/linux/linux_service_platform.h"
#include "service/framework/message_loop.h"
#include "service/supervision/run_once.h"
#include "service/framework/service_application.h"
#include "service/supervision/stop_grace.h"
#include "service/tqv_servico_integrador.h"

namespace {

// SIGINT and SIGTERM do not cut the pass short: they start its stop grace. A second one ends the
// process at once; the delivery journal settles the row in hand at the next pass.
int RunOnceInForeground() {
  velquor::PassProgress progress;
  velquor::StopGrace grace(progress);
  const velquor::InterruptHandler interrupts(
      [&grace] { grace.StopRequested(); },
      "Stopped at once by a second signal: the next pass settles the row in hand through the delivery journal");
  return velquor::RunOnce(progress, grace);
}

int RunApplication(int argc, char* argv[]) {
  using namespace velquor;
  try {
    LinuxServicePlatform platform;
    MessageLoop loop;
    const SystemClock clock;
    TQVServicoIntegrador service(platform, loop, ExecutableFolder(), clock);
    ServiceApplication application(platform, loop, ExecutablePath(), ExecutableFileName());
    return application.Run(service, argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", ApplicationErrorText(e).c_str());
    return 1;
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace velquor;
  const bool once = HasSwitch(argc, argv, "ONCE");
  const bool check = !once && HasSwitch(argc, argv, "CHECK");
  try {
    BlockControlSignals();  // before any other thread exists
    if (check || (!once && (HasSwitch(argc, argv, "INSTALL") || HasSwitch(argc, argv, "UNINSTALL")))) {
      EndOnInterrupt();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", ApplicationErrorText(e).c_str());
    return 1;
  }
  if (check) {
    // The service's Oracle client, not this shell's, is the one the next pass uses.
    if (const auto environment = UseServiceClientEnvironment(kServiceName, argv)) std::printf("%s\n", environment->c_str());
  }
  const int exit_code = once ? RunOnceInForeground() : check ? RunCheck() : RunApplication(argc, argv);
  // Every attachment is closed by now: the Firebird client goes down here, in order, rather
  // than among the exit handlers.
  firebird::ShutdownClient();
  CheckLeaksBeforeExit();
  return exit_code;
}

#include <cstdio>
#include <exception>

#include "check/operator_check.h"
#include "integration/clock.h"
#include "integration/program_folder.h"
#include "service/application_error.h"
#include "service/command_line.h"
#include "service/linux_service_platform.h"
#include "service/message_loop.h"
#include "service/run_once.h"
#include "service/service_application.h"
#include "service/tqv_servico_integrador.h"

int main(int argc, char* argv[]) {
  using namespace velquor;
  if (HasSwitch(argc, argv, "ONCE")) return RunOnce();
  if (HasSwitch(argc, argv, "CHECK")) return RunCheck();
  try {
    LinuxServicePlatform platform;
    MessageLoop loop;
    const SystemClock clock;
    TQVServicoIntegrador service(platform, loop, ExecutableFolder(), clock);
    ServiceApplication application(platform, loop, ExecutablePath(), ExecutableFileName());
    application.Run(service, argc, argv);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", ApplicationErrorText(e).c_str());
    return 1;
  }
}

#pragma once

#include <string>

#include "service/framework/message_loop.h"
#include "service/framework/service.h"
#include "service/framework/service_platform.h"

namespace velquor {

// The service program around its one service: registers or deletes the service as the
// command line asks, or hands the service to the service manager and runs the main thread's
// message loop until the service has stopped.
class ServiceApplication {
 public:
  // program_path is the full path of the executable, program_file_name its name on disk: the
  // source of the event log entries that do not belong to the service itself.
  ServiceApplication(ServicePlatform& platform, MessageLoop& loop, std::string program_path,
                     std::string program_file_name);

  // /INSTALL and /UNINSTALL (with /SILENT) act on the registration; anything else runs the
  // service. Not being allowed to manage services is thrown to the caller. Returns the exit
  // code: 1 after an "Error" message, or when the service could not be run, failed to start
  // or failed while running; 0 otherwise.
  int Run(Service& service, int argc, const char* const argv[]);

 private:
  bool Install(const Service& service, bool silent);
  bool Uninstall(const Service& service, bool silent);
  bool RunService(Service& service);

  ServicePlatform& platform_;
  MessageLoop& loop_;
  const std::string program_path_;
  const std::string program_file_name_;
};

}  // namespace velquor

/*
 * Turns the command line into one of three actions and the outcome into the exit code. Installing
 * and uninstalling run wholly on the calling thread. Running the service takes two: a second
 * thread stays in the platform's dispatcher while the calling one turns the message loop, until
 * the end of the dispatcher posts the quit.
 */
#include "service/framework/service_application.h"

#include <thread>

#include "service/framework/alive_reports.h"
#include "service/framework/command_line.h"
#include "service/framework/system_error.h"

namespace velquor {
namespace {

std::string FailureMessage(const Service& service, const char* action, const SystemError& e) {
  return "Service \"" + service.DisplayName() + "\" failed to " + action + " with error: \"" + e.what() + "\"";
}

}  // namespace

ServiceApplication::ServiceApplication(ServicePlatform& platform, MessageLoop& loop, std::string program_path,
                                       std::string program_file_name)
    : platform_(platform),
      loop_(loop),
      program_path_(std::move(program_path)),
      program_file_name_(std::move(program_file_name)) {}

int ServiceApplication::Run(Service& service, int argc, const char* const argv[]) {
  const bool silent = HasSwitch(argc, argv, "SILENT");
  bool succeeded;
  // INSTALL is looked for first, so it wins when both switches are given.
  if (HasSwitch(argc, argv, "INSTALL")) {
    succeeded = Install(service, silent);
  } else if (HasSwitch(argc, argv, "UNINSTALL")) {
    succeeded = Uninstall(service, silent);
  } else {
    succeeded = RunService(service);
  }
  return succeeded ? 0 : 1;
}

bool ServiceApplication::Install(const Service& service, bool silent) {
  // Stands outside the try, so a refusal to open the manager reaches the caller of Run instead of
  // becoming a message here.
  platform_.OpenServiceManager();
  try {
    platform_.RegisterService({service.Name(), service.DisplayName(), program_path_});
    if (!silent) platform_.ShowMessage(MessageKind::kInformation, "Service installed successfully");
    return true;
  } catch (const SystemError& e) {
    // Shown even when silent, which suppresses only the message of success.
    platform_.ShowMessage(MessageKind::kError, FailureMessage(service, "install", e));
    return false;
  }
}

bool ServiceApplication::Uninstall(const Service& service, bool silent) {
  platform_.OpenServiceManager();
  try {
    platform_.DeleteService(service.Name());
    if (!silent) platform_.ShowMessage(MessageKind::kInformation, "Service uninstalled successfully");
    return true;
  } catch (const SystemError& e) {
    platform_.ShowMessage(MessageKind::kError, FailureMessage(service, "uninstall", e));
    return false;
  }
}

bool ServiceApplication::RunService(Service& service) {
  // Written by the dispatcher's thread and read only after the join, so it needs no lock.
  std::string dispatcher_failure;
  std::thread dispatcher([&] {
    // An exception that left the thread's function would end the whole process, so its text is
    // kept for the log.
    try {
      platform_.RunDispatcher(service.Name(), [&service] { service.ServiceMain(); });
    } catch (const SystemError& e) {
      dispatcher_failure = e.text();
    } catch (const std::exception& e) {
      dispatcher_failure = e.what();
    }
    // Reached after a normal return and after a caught failure alike; the loop on the main thread
    // waits for it.
    loop_.PostQuit();
  });
  const AliveReports alive_reports(platform_, service);
  loop_.Run([this](const std::exception& e) { platform_.LogEvent(program_file_name_, SystemLogText(e)); });
  dispatcher.join();
  if (!dispatcher_failure.empty()) platform_.LogEvent(program_file_name_, dispatcher_failure);
  return dispatcher_failure.empty() && !service.Failed();
}

}  // namespace velquor

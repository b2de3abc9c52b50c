/*
 * Chooses from the command line between registering the service, deleting it and hosting it.
 * Hosting takes two threads: the platform's dispatcher runs ServiceMain on a second one, while the
 * calling thread turns the message loop. The dispatcher's end, normal or not, quits the loop, and
 * the calling thread then joins it and logs its failure.
 */
#include "service/service_application.h"

#include <thread>

#include "service/command_line.h"
#include "service/system_error.h"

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

void ServiceApplication::Run(Service& service, int argc, const char* const argv[]) {
  const bool silent = HasSwitch(argc, argv, "SILENT");
  // INSTALL is tested first, so it wins when both switches are given; with neither, the process
  // hosts the service.
  if (HasSwitch(argc, argv, "INSTALL")) {
    Install(service, silent);
  } else if (HasSwitch(argc, argv, "UNINSTALL")) {
    Uninstall(service, silent);
  } else {
    RunService(service);
  }
}

void ServiceApplication::Install(const Service& service, bool silent) {
  // Outside the try: a failure to open the service manager goes to the caller instead of becoming
  // a message here.
  platform_.OpenServiceManager();
  try {
    platform_.RegisterService({service.Name(), service.DisplayName(), program_path_});
    // SILENT holds back the success message alone; the error message in the handler is shown
    // regardless.
    if (!silent) platform_.ShowMessage(MessageKind::kInformation, "Service installed successfully");
  } catch (const SystemError& e) {
    platform_.ShowMessage(MessageKind::kError, FailureMessage(service, "install", e));
  }
}

void ServiceApplication::Uninstall(const Service& service, bool silent) {
  platform_.OpenServiceManager();
  try {
    platform_.DeleteService(service.Name());
    if (!silent) platform_.ShowMessage(MessageKind::kInformation, "Service uninstalled successfully");
  } catch (const SystemError& e) {
    platform_.ShowMessage(MessageKind::kError, FailureMessage(service, "uninstall", e));
  }
}

void ServiceApplication::RunService(Service& service) {
  std::string dispatcher_failure;
  std::thread dispatcher([&] {
    // An exception leaving a thread's function would terminate the process, so its text is kept
    // for the calling thread to log.
    try {
      platform_.RunDispatcher(service.Name(), [&service] { service.ServiceMain(); });
    } catch (const SystemError& e) {
      dispatcher_failure = e.text();
    } catch (const std::exception& e) {
      dispatcher_failure = e.what();
    }
    // Posted after success and failure alike, because the calling thread reaches the join only
    // once its loop has returned.
    loop_.PostQuit();
  });
  loop_.Run([this](const std::exception& e) { platform_.LogEvent(program_file_name_, e.what()); });
  // The join also orders the dispatcher's write of dispatcher_failure before the read that
  // follows, which is why the string needs no lock.
  dispatcher.join();
  if (!dispatcher_failure.empty()) platform_.LogEvent(program_file_name_, dispatcher_failure);
}

}  // namespace velquor

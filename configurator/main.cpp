#include <QApplication>

#include "configurator/application_title.h"
#include "configurator/form_configuracao.h"
#include "configurator/message_box_notifier.h"
#include "integration/firebird/firebird_client.h"
#include "integration/system/program_folder.h"

namespace {

int RunWindow(int argc, char** argv) {
  using namespace velquor::configurator;
  QApplication application(argc, argv);
  MessageBoxNotifier notifier(ApplicationTitle(QCoreApplication::applicationFilePath()));
  TFormConfiguracao form(velquor::ExecutableFolder(), notifier);
  notifier.SetParent(&form);
  form.show();
  return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
  const int exit_code = RunWindow(argc, argv);
  // The window and its connections are gone: the Firebird client (and with a file path, the
  // embedded engine) goes down here, in order, rather than among the exit handlers.
  velquor::firebird::ShutdownClient();
  return exit_code;
}

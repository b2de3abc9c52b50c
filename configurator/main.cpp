#include <QApplication>

#include "configurator/application_title.h"
#include "configurator/form_configuracao.h"
#include "configurator/message_box_notifier.h"
#include "integration/program_folder.h"

int main(int argc, char** argv) {
  using namespace velquor::configurator;
  QApplication application(argc, argv);
  MessageBoxNotifier notifier(ApplicationTitle(QCoreApplication::applicationFilePath()));
  TFormConfiguracao form(velquor::ExecutableFolder(), notifier);
  notifier.SetParent(&form);
  form.show();
  return application.exec();
}

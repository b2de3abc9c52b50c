#include "configurator/error_box_text.h"

#include "configurator/notifier.h"

namespace velquor::configurator {

QString ErrorBoxText(const QString& error_text) {
  if (!error_text.isEmpty() && error_text.back() > QLatin1Char('.')) {
    return error_text + QLatin1Char('.');
  }
  return error_text;
}

void ShowErrorBox(Notifier& notifier, const std::exception& error) {
  notifier.Error(ErrorBoxText(QString::fromStdString(error.what())));
}

}  // namespace velquor::configurator

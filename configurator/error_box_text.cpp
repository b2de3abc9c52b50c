#include "configurator/error_box_text.h"

namespace velquor::configurator {

QString ErrorBoxText(const QString& error_text) {
  if (!error_text.isEmpty() && error_text.back() > QLatin1Char('.')) {
    return error_text + QLatin1Char('.');
  }
  return error_text;
}

}  // namespace velquor::configurator

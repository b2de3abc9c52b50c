#include "configurator/application_title.h"

namespace velquor::configurator {

QString ApplicationTitle(const QString& program_path) {
  QString name = program_path.mid(program_path.lastIndexOf(QLatin1Char('/')) + 1);
  name = name.left(name.indexOf(QLatin1Char('.')));
  return name.left(1) + name.mid(1).toLower();
}

}  // namespace velquor::configurator

#include "configurator/busy_cursor.h"

#include <QApplication>

namespace velquor::configurator {

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace velquor::configurator

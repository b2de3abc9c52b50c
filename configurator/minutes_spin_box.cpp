#include "configurator/minutes_spin_box.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

#include "integration/settings/profile_file.h"

namespace velquor::configurator {
namespace {

// Digits, signs, the decimal separator and control characters other than Enter may be typed.
// Keys that type nothing (arrows, Home, Delete) pass as well.
bool Accepted(const QKeyEvent& event) {
  if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) return false;
  const QString text = event.text();
  if (text.isEmpty()) return true;
  for (const QChar c : text) {
    const bool allowed = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                         c == QLatin1Char('+') || c == QLatin1Char('-') ||
                         QString(c) == QLocale().decimalPoint() || c < QLatin1Char(' ') ||
                         c == QChar(0x7F);
    if (!allowed) return false;
  }
  return true;
}

}  // namespace

MinutesSpinBox::MinutesSpinBox(QWidget* parent) : QAbstractSpinBox(parent) {
  setValue(kStep);
}

int32_t MinutesSpinBox::value() const {
  int32_t result = 0;
  return ParseProfileInteger(text().toStdString(), result) ? result : 0;
}

void MinutesSpinBox::setValue(int32_t value) { lineEdit()->setText(QString::number(value)); }

void MinutesSpinBox::stepBy(int steps) {
  // No bounds: past the ends of the 32-bit range the value wraps round.
  const uint32_t delta = static_cast<uint32_t>(steps) * static_cast<uint32_t>(kStep);
  setValue(static_cast<int32_t>(static_cast<uint32_t>(value()) + delta));
}

QAbstractSpinBox::StepEnabled MinutesSpinBox::stepEnabled() const {
  return StepUpEnabled | StepDownEnabled;
}

void MinutesSpinBox::keyPressEvent(QKeyEvent* event) {
  // Only the arrow keys step; the page keys would step by ten.
  if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
    event->ignore();
    return;
  }
  if (!Accepted(*event)) {
    event->accept();
    emit keyRefused();
    return;
  }
  QAbstractSpinBox::keyPressEvent(event);
}

}  // namespace velquor::configurator

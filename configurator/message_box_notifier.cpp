/*
 * Turns each notice into a modal box: the public methods pass their kind to Show, which builds the
 * box with MakeBox and blocks until the user closes it.
 */
#include "configurator/message_box_notifier.h"

#include <QApplication>
#include <QMessageBox>

namespace velquor::configurator {

std::unique_ptr<QMessageBox> MakeBox(BoxKind kind, const QString& text,
                                     const QString& application_title, QWidget* parent) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title = application_title;
  // Only kInformation replaces the application title; kMessage keeps both defaults, so its box has
  // no icon.
  switch (kind) {
    case BoxKind::kInformation:
      icon = QMessageBox::Information;
      title = QStringLiteral("Information");
      break;
    case BoxKind::kMessage:
      break;
    case BoxKind::kError:
      icon = QMessageBox::Critical;
      break;
  }
  auto box = std::make_unique<QMessageBox>(icon, title, text, QMessageBox::Ok, parent);
  // The texts are the program's or a database client's own, never markup.
  box->setTextFormat(Qt::PlainText);
  return box;
}

void MessageBoxNotifier::Information(const QString& text) { Show(BoxKind::kInformation, text); }
void MessageBoxNotifier::Message(const QString& text) { Show(BoxKind::kMessage, text); }
void MessageBoxNotifier::Error(const QString& text) { Show(BoxKind::kError, text); }
void MessageBoxNotifier::Beep() { QApplication::beep(); }

void MessageBoxNotifier::Show(BoxKind kind, const QString& text) {
  // The temporary unique_ptr owns the box until exec() returns, then deletes it; parent_ is read
  // on each call, so SetParent affects later boxes only.
  MakeBox(kind, text, application_title_, parent_)->exec();
}

}  // namespace velquor::configurator

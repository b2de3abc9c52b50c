#pragma once

#include <QString>
#include <memory>

#include "configurator/notifier.h"

class QMessageBox;
class QWidget;

namespace velquor::configurator {

enum class BoxKind { kInformation, kMessage, kError };

// The modal box of one kind with a single OK button, ready to be run.
std::unique_ptr<QMessageBox> MakeBox(BoxKind kind, const QString& text,
                                     const QString& application_title, QWidget* parent);

// Shows every notice as a modal box over parent and beeps through the platform.
class MessageBoxNotifier : public Notifier {
 public:
  MessageBoxNotifier(QString application_title, QWidget* parent = nullptr)
      : application_title_(std::move(application_title)), parent_(parent) {}

  void SetParent(QWidget* parent) { parent_ = parent; }

  void Information(const QString& text) override;
  void Message(const QString& text) override;
  void Error(const QString& text) override;
  void Beep() override;

 private:
  void Show(BoxKind kind, const QString& text);

  QString application_title_;
  QWidget* parent_;
};

}  // namespace velquor::configurator

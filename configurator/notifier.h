#pragma once

#include <QString>

namespace velquor::configurator {

// Everything the window tells its user goes through here, so that tests can record it in
// order instead of facing modal boxes.
class Notifier {
 public:
  virtual ~Notifier() = default;

  // Reports a success: titled "Information", with the information icon.
  virtual void Information(const QString& text) = 0;
  // Titled with the application title, without an icon.
  virtual void Message(const QString& text) = 0;
  // An error that escaped an action: titled with the application title, with the error icon.
  // The text arrives as it is shown.
  virtual void Error(const QString& text) = 0;
  // A refused key.
  virtual void Beep() = 0;
};

}  // namespace velquor::configurator

#pragma once

#include <QString>
#include <exception>

namespace velquor::configurator {

class Notifier;

// The text of the error box: the error's text with a full stop added when it is not empty and
// its last character's code is above that of "." (so none after ".", "!", ")" or a blank).
QString ErrorBoxText(const QString& error_text);

// Shows an error that escaped an action of the window in the error box.
void ShowErrorBox(Notifier& notifier, const std::exception& error);

}  // namespace velquor::configurator

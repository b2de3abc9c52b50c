#pragma once

#include <QString>

namespace velquor::configurator {

// The text of the error box: the error's text with a full stop added when it is not empty and
// its last character's code is above that of "." (so none after ".", "!", ")" or a blank).
QString ErrorBoxText(const QString& error_text);

}  // namespace velquor::configurator

#pragma once

#include <QString>

namespace velquor::configurator {

// The title of the message and error boxes: the program file's name without its folder, cut at
// its first ".", with every character after the first in lower case.
QString ApplicationTitle(const QString& program_path);

}  // namespace velquor::configurator

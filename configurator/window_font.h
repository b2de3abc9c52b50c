#pragma once

#include <QFont>

namespace velquor::configurator {

// Tahoma with a character height of 11 pixels (8 points at 96 dpi). Debian's fonts-wine ships a
// metric-compatible Tahoma outside fontconfig's folders, so it is registered from there; without
// it the platform's nearest font stands in, silently.
QFont WindowFont();

}  // namespace velquor::configurator

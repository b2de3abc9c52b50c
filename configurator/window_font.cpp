/*
 * Supplies the window's font, first registering Wine's Tahoma file if the font database lacks that
 * family.
 */
#include "configurator/window_font.h"

#include <QFile>
#include <QFontDatabase>

namespace velquor::configurator {
namespace {

const char kFamily[] = "Tahoma";
const char kWineTahoma[] = "/usr/share/wine/fonts/tahoma.ttf";

}  // namespace

QFont WindowFont() {
  if (!QFontDatabase::hasFamily(kFamily) && QFile::exists(kWineTahoma)) {
    QFontDatabase::addApplicationFont(kWineTahoma);
  }
  QFont font(kFamily);
  // A pixel size does not vary with the screen's DPI.
  font.setPixelSize(11);
  return font;
}

}  // namespace velquor::configurator

/*
 * Picks DejaVu Sans when the font database lists it, otherwise the application font, and sets
 * either one to 8 points.
 */
#include "app/window/window_font.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace lyravox {

QFont DefaultWindowFont() {
  const QString family = QStringLiteral("DejaVu Sans");
  QFont font = QFontDatabase::families().contains(family) ? QFont(family)
                                                          : QGuiApplication::font();
  font.setPointSize(8);
  return font;
}

}  // namespace lyravox

#pragma once

#include <QString>

class QAction;
class QWidget;

namespace lyravox {

// Hints are written "short|long": the short part is the tooltip, the long part goes to
// the main window's status bar while the mouse is over the control (or the menu item is
// selected). A hint without "|" is both.
QString ShortHint(const QString& hint);
QString LongHint(const QString& hint);

void SetHint(QWidget& widget, const QString& hint);
void SetHint(QAction& action, const QString& hint);

}  // namespace lyravox

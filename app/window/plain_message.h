#pragma once

#include <QString>

class QWidget;

namespace lyravox {

// A plain message box over parent: the text, no icon, an OK button, and the program's
// name as its caption. Returns when the user has pressed OK.
void ShowPlainMessage(QWidget* parent, const QString& text);

}  // namespace lyravox

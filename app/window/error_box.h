#pragma once

#include <QString>

class QWidget;

namespace lyravox {

// The windows' one way to show an error nothing else handles: a message box with the
// caption "Hiba:" and an OK button, over parent. The program goes on afterwards.
void ShowErrorBox(QWidget* parent, const QString& text);

}  // namespace lyravox

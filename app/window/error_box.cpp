/*
 * Shows a modal critical box, returning once it is closed.
 */
#include "app/window/error_box.h"

#include <QMessageBox>

namespace lyravox {

void ShowErrorBox(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, QStringLiteral("Hiba:"), text);
}

}  // namespace lyravox

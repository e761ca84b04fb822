/*
 * Shows a modal, icon-less box titled with the application name and blocks until OK.
 */
#include "app/window/plain_message.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace lyravox {

void ShowPlainMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace lyravox

#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>

namespace lyravox {

// Answers every message box that opens while it lives by pressing one of its buttons,
// and keeps what the last box said. It looks for a box each few milliseconds, which
// the box's own event loop lets it do. whenShown runs while a box is up, before the
// answer: the time to look at the window behind it.
class MessageBoxAnswerer {
public:
  explicit MessageBoxAnswerer(QMessageBox::StandardButton answer,
                              std::function<void()> whenShown = {})
      : FAnswer(answer), FWhenShown(std::move(whenShown)) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] { AnswerOpenBox(); });
    FTimer.start(5);
  }

  int Count() const { return FCount; }
  const QString& Title() const { return FTitle; }
  const QString& Text() const { return FText; }
  QMessageBox::StandardButtons Buttons() const { return FButtons; }

private:
  void AnswerOpenBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    ++FCount;
    FTitle = box->windowTitle();
    FText = box->text();
    FButtons = box->standardButtons();
    if (FWhenShown) FWhenShown();
    if (QAbstractButton* button = box->button(FAnswer)) {
      button->click();
    } else {
      ADD_FAILURE() << "the box has no such button: " << box->text().toStdString();
      box->reject();
    }
  }

  QMessageBox::StandardButton FAnswer;
  std::function<void()> FWhenShown;
  QTimer FTimer;
  int FCount = 0;
  QString FTitle;
  QString FText;
  QMessageBox::StandardButtons FButtons;
};

}  // namespace lyravox

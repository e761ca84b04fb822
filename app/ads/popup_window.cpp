#include "app/ads/popup_window.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>

#include "app/window/centre_on_screen.h"
#include "app/window/click_watcher.h"
#include "app/window/error_box.h"
#include "app/window/fitted_text.h"
#include "app/window/window_colours.h"
#include "app/window/window_font.h"

namespace lyravox {

PopupWindow::PopupWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Hirdetés:"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFont(DefaultWindowFont());
  setFixedSize(338, 523);
  // Modal for the user, as it always was, but shown without a loop of its own: the
  // program goes on while it is open.
  setWindowModality(Qt::ApplicationModal);

  FTopPanel = new QFrame(this);
  FTopPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  FTopPanel->setGeometry(0, 0, 337, 41);
  FNext = new QPushButton(QStringLiteral("Következő hirdetés"), FTopPanel);
  FNext->setGeometry(8, 8, 320, 25);
  // Enter in the window must not ask for another ad by itself.
  FNext->setAutoDefault(false);
  connect(FNext, &QPushButton::clicked, this, &PopupWindow::NextRequested);

  FPictureFrame = new QFrame(this);
  FPictureFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  FPictureFrame->setLineWidth(4);
  FPictureFrame->setGeometry(0, 41, 337, 483);

  FPicture = new QLabel(FPictureFrame);
  FPicture->setGeometry(8, 7, 321, 441);
  FPicture->setScaledContents(true);
  FPicture->setAlignment(Qt::AlignCenter);
  FPicture->setCursor(Qt::PointingHandCursor);
  connect(&ClickWatcher::Watch(*FPicture), &ClickWatcher::Clicked, this, &PopupWindow::AdClicked);

  FLink = new QLabel(FPictureFrame);
  FLink->setGeometry(13, 457, 308, 16);
  // The link comes from the ad store: shown as it is, never read as markup.
  FLink->setTextFormat(Qt::PlainText);
  QFont underlined = FLink->font();
  underlined.setUnderline(true);
  FLink->setFont(underlined);
  SetTextColour(*FLink, kGreen);
  FLink->setCursor(Qt::PointingHandCursor);
  connect(&ClickWatcher::Watch(*FLink), &ClickWatcher::Clicked, this, &PopupWindow::AdClicked);

  CentreOnScreen(*this);
}

bool PopupWindow::ShowAd(const QByteArray& jpeg, const QString& link) {
  FLinkText = link;
  SetElidedText(*FLink, link);
  QImage picture;
  if (!picture.loadFromData(jpeg, "JPEG")) {
    FPicture->clear();
    ShowErrorBox(this, QStringLiteral("A hirdetés képe nem olvasható."));
    return false;
  }
  FPicture->setPixmap(QPixmap::fromImage(picture));
  return true;
}


void PopupWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window brought back from the task bar was visible all along.
  if (!event->spontaneous()) emit Shown();
}

}  // namespace lyravox

/*
 * Forwards each view call of the ad rotation to the window's thread as a queued lambda on a
 * receiver that lives there, its arguments captured by value. The popup's showing flag is raised
 * at once on the calling thread and lowered when the dialog finishes; the shown ad is recorded
 * only when the queued call runs.
 */
#include "app/ads/window_ad_view.h"

#include <QMetaObject>

#include "app/ads/popup_window.h"
#include "app/window/main_window.h"

namespace lyravox {

namespace {

MainWindow::AboutLine WindowLine(TAboutLine line) {
  switch (line) {
    case TAboutLine::Address:
      return MainWindow::AboutLine::Address;
    case TAboutLine::Telephone:
      return MainWindow::AboutLine::Telephone;
    case TAboutLine::Email:
      break;
  }
  // Email and any value outside the enumeration fall back to the Email line.
  return MainWindow::AboutLine::Email;
}

}  // namespace

TWindowAdView::TWindowAdView(MainWindow& window, PopupWindow& popup)
    : FWindow(window), FPopup(popup) {
  QObject::connect(&FPopup, &QDialog::finished, &FReceiver, [this] { FPopupShowing = false; });
}

template <class Call>
void TWindowAdView::OnWindowThread(Call&& call) {
  QMetaObject::invokeMethod(&FReceiver, std::forward<Call>(call), Qt::QueuedConnection);
}

void TWindowAdView::SetBanner(const QString& title, const QString& text, const QString& link) {
  OnWindowThread([this, title, text, link] { FWindow.SetBanner(title, text, link); });
}

void TWindowAdView::SetAdBoxVisible(bool visible) {
  OnWindowThread([this, visible] { FWindow.SetAdBoxVisible(visible); });
}

void TWindowAdView::SetAboutLineVisible(TAboutLine line, bool visible) {
  OnWindowThread([this, line, visible] { FWindow.SetAboutLineVisible(WindowLine(line), visible); });
}

void TWindowAdView::ShowPopup(const TPopupAd& ad) {
  // Set before queuing, so IsPopupShowing answers true immediately after this call.
  FPopupShowing = true;
  OnWindowThread([this, ad] {
    PutIntoPopup(ad);
    FPopup.show();
  });
}

void TWindowAdView::ReloadPopup(const TPopupAd& ad) {
  OnWindowThread([this, ad] { PutIntoPopup(ad); });
}

void TWindowAdView::PutIntoPopup(const TPopupAd& ad) {
  FShownAd = ad;
  FPopup.ShowAd(ad.Picture, ad.Link);
}

}  // namespace lyravox

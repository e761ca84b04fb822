#include "app/ads/window_ad_view.h"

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
  return MainWindow::AboutLine::Email;
}

}  // namespace

TWindowAdView::TWindowAdView(MainWindow& window, PopupWindow& popup) : FWindow(window), FPopup(popup) {}

void TWindowAdView::ClearBanner() { FWindow.ClearBanner(); }

void TWindowAdView::SetBanner(const QString& title, const QString& text, const QString& link) {
  FWindow.SetBanner(title, text, link);
}

void TWindowAdView::SetAdBoxVisible(bool visible) { FWindow.SetAdBoxVisible(visible); }

void TWindowAdView::SetAboutLineVisible(TAboutLine line, bool visible) {
  FWindow.SetAboutLineVisible(WindowLine(line), visible);
}

bool TWindowAdView::IsPopupShowing() const { return FPopup.isVisible(); }

void TWindowAdView::ShowPopup(const TPopupAd& ad) {
  ReloadPopup(ad);
  FPopup.exec();
}

void TWindowAdView::ReloadPopup(const TPopupAd& ad) {
  FShownAd = ad;
  FPopup.ShowAd(ad.Picture, ad.Link);
}

}  // namespace lyravox

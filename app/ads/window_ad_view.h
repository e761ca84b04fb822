#pragma once

#include "app/ads/ad_view.h"

namespace lyravox {

class MainWindow;
class PopupWindow;

// The rotation's view of the program's windows: the main window's ad box and about
// lines, and the popup window. It remembers the popup ad on screen, which is the one a
// click on the popup counts for.
class TWindowAdView : public TAdView {
public:
  TWindowAdView(MainWindow& window, PopupWindow& popup);

  void ClearBanner() override;
  void SetBanner(const QString& title, const QString& text, const QString& link) override;
  void SetAdBoxVisible(bool visible) override;
  void SetAboutLineVisible(TAboutLine line, bool visible) override;
  bool IsPopupShowing() const override;
  void ShowPopup(const TPopupAd& ad) override;
  void ReloadPopup(const TPopupAd& ad) override;

  // The ad the popup window shows, or an ad with Azon 0 before the first.
  const TPopupAd& ShownPopupAd() const { return FShownAd; }

private:
  MainWindow& FWindow;
  PopupWindow& FPopup;
  TPopupAd FShownAd;
};

}  // namespace lyravox

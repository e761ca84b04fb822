#pragma once

#include <QObject>

#include <atomic>

#include "app/ads/ad_view.h"

namespace lyravox {

class MainWindow;
class PopupWindow;

// The rotation's view of the program's windows, for a rotation that runs on the ads'
// worker thread: each call is carried over to the window's thread and made there, in
// the order of the calls, without waiting for it. It remembers the popup ad on screen,
// which is the one a click on the popup counts for.
class TWindowAdView : public TAdView {
public:
  // Made on the window's thread.
  TWindowAdView(MainWindow& window, PopupWindow& popup);

  void SetBanner(const QString& title, const QString& text, const QString& link) override;
  void SetAdBoxVisible(bool visible) override;
  void SetAboutLineVisible(TAboutLine line, bool visible) override;
  // From any thread.
  bool IsPopupShowing() const override { return FPopupShowing; }
  void ShowPopup(const TPopupAd& ad) override;
  void ReloadPopup(const TPopupAd& ad) override;

  // The ad the popup window shows, or an ad with Azon 0 before the first. On the
  // window's thread.
  const TPopupAd& ShownPopupAd() const { return FShownAd; }

private:
  template <class Call>
  void OnWindowThread(Call&& call);
  void PutIntoPopup(const TPopupAd& ad);

  MainWindow& FWindow;
  PopupWindow& FPopup;
  // Lives on the window's thread; calls still on their way when it goes are dropped.
  QObject FReceiver;
  std::atomic<bool> FPopupShowing = false;
  TPopupAd FShownAd;
};

}  // namespace lyravox

#pragma once

#include <QDateTime>

#include <functional>
#include <vector>

#include "app/ads/ad_store.h"
#include "app/ads/ad_view.h"
#include "app/ads/fallback_ads.h"

namespace lyravox {

// The local date and time now.
using TAdClock = std::function<QDateTime()>;
// A uniformly random whole number from 1 to count.
using TAdDraw = std::function<int(int count)>;

// Which ad the banner and the popup show: a window timer calls Rotate every 14 seconds
// (and start-up once), and the popup window's "Következő hirdetés" button calls
// SelectNextPopup. Scheduled ads come from the ad store; offline, the banner shows a
// built-in ad. No window is touched except through the view.
//
// One draw rule serves banners and popups: a position from 1 to the number of matching
// ads, and with three or more, never the position drawn last (in whichever list that
// was). Positions, not ads, are compared: after the filter changes, another ad at the
// same place counts as a repeat.
class TAdRotation {
public:
  // Construct it where start-up sets the last popup time: that is now. Empty clock:
  // the local clock. Empty draw: a generator seeded once from the kernel's random pool
  // (never from the clock, which would repeat itself within one tick). Throws
  // std::invalid_argument without built-in ads.
  TAdRotation(TAdStore& store, TAdView& view, std::vector<TFallbackAd> fallbackAds,
              TAdClock clock = {}, TAdDraw draw = {});

  // One turn: after more than two whole minutes since the last popup check the popup
  // comes up (modally, unless it is showing already); then the banner gets a matching
  // banner ad, counted as displayed, or a built-in ad while the store is not ready.
  // A turn that comes while an ensure is still waiting on the network (from an event
  // served meanwhile) is skipped; the next one comes 14 seconds later anyway.
  void Rotate();

  // The popup's next ad: ensures the store, showing or hiding the ad box by the
  // outcome, then draws a popup ad, counts it as displayed and reloads the popup with
  // it. Offline, or with no popup ad matching, the popup keeps what it shows.
  void SelectNextPopup();

private:
  void SelectPopupAndShow();
  bool SelectPopup();
  void Draw();
  TPopupAd CurrentPopupAd();

  TAdStore& FStore;
  TAdView& FView;
  std::vector<TFallbackAd> FFallbackAds;
  TAdClock FClock;
  TAdDraw FDraw;
  int FLastPick = 0;
  QDateTime FLastPopupTime;
};

}  // namespace lyravox

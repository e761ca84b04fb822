#pragma once

#include <QDateTime>

#include <functional>
#include <optional>
#include <vector>

#include "app/ads/ad_store.h"
#include "app/ads/ad_view.h"
#include "app/ads/fallback_ads.h"

namespace lyravox {

// The local date and time now.
using TAdClock = std::function<QDateTime()>;
// A uniformly random whole number from 1 to count.
using TAdDraw = std::function<int(int count)>;

// Which ad the banner and the popup show: a timer calls Rotate every 14 seconds (and
// start-up once), and the popup window's "Következő hirdetés" button calls
// SelectNextPopup. Scheduled ads come from the ad store; while the store is not there,
// offline or failing, the banner shows a built-in ad. No window is touched except
// through the view. Every call blocks while the store waits on the network: the
// program makes them on the ads' worker thread.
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
  // comes up (unless it is showing already); then the banner gets a matching banner ad,
  // counted as displayed, or a built-in ad while the store is not there. The ad on
  // screen stays until the next one is known.
  void Rotate();

  // The popup's next ad: ensures the store, showing or hiding the ad box by the
  // outcome, then draws a popup ad, counts it as displayed and reloads the popup with
  // it. Offline, or with no popup ad matching, the popup keeps what it shows.
  void SelectNextPopup();

  // A built-in ad on the banner, drawn as offline turns draw them.
  void ShowBuiltInAd();

private:
  void ShowScheduledBanner();
  void SelectPopupAndShow();
  // Draws a matching popup ad and counts its display; nothing when none matches.
  std::optional<TPopupAd> SelectPopup();
  void Draw();

  TAdStore& FStore;
  TAdView& FView;
  std::vector<TFallbackAd> FFallbackAds;
  TAdClock FClock;
  TAdDraw FDraw;
  int FLastPick = 0;
  QDateTime FLastPopupTime;
};

}  // namespace lyravox

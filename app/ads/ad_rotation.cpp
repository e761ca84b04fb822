#include "app/ads/ad_rotation.h"

#include <memory>
#include <random>
#include <stdexcept>

#include "app/ads/ad_store_error.h"
#include "app/ads/ads_log.h"
#include "app/ads/schedule_filter.h"
#include "platform/os/random.h"

namespace lyravox {
namespace {

TAdDraw SeededDraw() {
  auto generator = std::make_shared<std::mt19937>(SystemRandom32());
  return [generator](int count) {
    return std::uniform_int_distribution<int>(1, count)(*generator);
  };
}

// The last popup time is a time of day to the second, as the clock shows it; a check
// counts the whole minutes between it and now, in either direction (a clock set back
// counts too). The date is kept with it, so midnight does not bring a popup early.
QDateTime ToWholeSeconds(const QDateTime& time) {
  return time.addMSecs(-(time.time().msec()));
}

qint64 WholeMinutesBetween(const QDateTime& from, const QDateTime& to) {
  const qint64 milliseconds = from.msecsTo(to);
  return (milliseconds < 0 ? -milliseconds : milliseconds) / 60000;
}

}  // namespace

TAdRotation::TAdRotation(TAdStore& store, TAdView& view, std::vector<TFallbackAd> fallbackAds,
                         TAdClock clock, TAdDraw draw)
    : FStore(store),
      FView(view),
      FFallbackAds(std::move(fallbackAds)),
      FClock(clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); }),
      FDraw(draw ? std::move(draw) : SeededDraw()) {
  if (FFallbackAds.empty()) throw std::invalid_argument("an ad rotation needs built-in ads");
  FLastPopupTime = ToWholeSeconds(FClock());
}

void TAdRotation::Rotate() {
  FStore.Ensure();
  const QDateTime now = FClock();
  if (WholeMinutesBetween(FLastPopupTime, now) > 2) {
    FLastPopupTime = ToWholeSeconds(now);
    if (FStore.Ready() && !FView.IsPopupShowing()) SelectPopupAndShow();
  }

  if (!FStore.Ensure()) {
    ShowBuiltInAd();
    return;
  }
  FView.SetAdBoxVisible(true);
  try {
    ShowScheduledBanner();
  } catch (const EAdStoreError&) {
    // A store that fails is only a reason for the built-in ads.
    ShowBuiltInAd();
  }
}

void TAdRotation::ShowScheduledBanner() {
  FStore.ApplyFilter(ScheduleFilterText(FClock(), TAdKind::Banner));
  FStore.Refresh();
  if (FStore.RecordCount() == 0) {
    FView.SetBanner(QString(), QString(), QString());
    return;
  }
  Draw();
  const qint64 azon = FStore.Schedule().Integer(u"AZON");
  const TMariaRecord content = FStore.Content();
  FView.SetAboutLineVisible(TAboutLine::Address, content.Flag(u"AMEGJELEN"));
  FView.SetAboutLineVisible(TAboutLine::Telephone, content.Flag(u"BMEGJELEN"));
  FView.SetAboutLineVisible(TAboutLine::Email, content.Flag(u"CMEGJELEN"));
  FView.SetBanner(content.Text(u"CIM"),
                  content.Text(u"SORA") + u' ' + content.Text(u"SORB") + u' ' +
                      content.Text(u"SORC"),
                  content.Text(u"LINK"));
  qCDebug(AdsLog) << "banner ad" << azon;
  FStore.CountDisplay();
}

void TAdRotation::ShowBuiltInAd() {
  const TFallbackAd& ad = FFallbackAds[FDraw(static_cast<int>(FFallbackAds.size())) - 1];
  FView.SetBanner(ad.Title, ad.Description, ad.Link);
}

void TAdRotation::SelectPopupAndShow() {
  if (!FStore.Ensure()) return;
  try {
    if (const std::optional<TPopupAd> ad = SelectPopup()) FView.ShowPopup(*ad);
  } catch (const EAdStoreError&) {
    // No popup this time; the next check comes in three minutes.
  }
}

void TAdRotation::SelectNextPopup() {
  if (!FStore.Ensure([this](bool ready) { FView.SetAdBoxVisible(ready); })) return;
  try {
    if (const std::optional<TPopupAd> ad = SelectPopup()) FView.ReloadPopup(*ad);
  } catch (const EAdStoreError&) {
    // As offline: the popup keeps its ad, the ad box goes.
    FView.SetAdBoxVisible(false);
  }
}

std::optional<TPopupAd> TAdRotation::SelectPopup() {
  FStore.ApplyFilter(ScheduleFilterText(FClock(), TAdKind::Popup));
  FStore.Refresh();
  if (FStore.RecordCount() == 0) return std::nullopt;
  Draw();
  const qint64 azon = FStore.Schedule().Integer(u"AZON");
  const TMariaRecord& content = FStore.Content();
  TPopupAd ad{azon, content.Text(u"LINK"), content.Bytes(u"KEP")};
  qCDebug(AdsLog) << "popup ad" << azon;
  FStore.CountDisplay();
  return ad;
}

void TAdRotation::Draw() {
  const int count = FStore.RecordCount();
  FStore.First();
  int pick;
  do {
    pick = FDraw(count);
  } while (count >= 3 && pick == FLastPick);
  FLastPick = pick;
  if (pick > 1) FStore.MoveBy(pick - 1);
}

}  // namespace lyravox

#include "app/ads/ad_rotation.h"

#include <memory>
#include <random>
#include <stdexcept>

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
  if (FStore.Busy()) return;
  FStore.Ensure();
  const QDateTime now = FClock();
  if (WholeMinutesBetween(FLastPopupTime, now) > 2) {
    FLastPopupTime = ToWholeSeconds(now);
    if (FStore.Ready() && !FView.IsPopupShowing()) SelectPopupAndShow();
  }

  FView.ClearBanner();
  if (!FStore.Ensure()) {
    const TFallbackAd& ad = FFallbackAds[FDraw(static_cast<int>(FFallbackAds.size())) - 1];
    FView.SetBanner(ad.Title, ad.Description, ad.Link);
    return;
  }
  FView.SetAdBoxVisible(true);
  FStore.ApplyFilter(ScheduleFilterText(FClock(), TAdKind::Banner));
  FStore.Refresh();
  if (FStore.RecordCount() == 0) return;
  Draw();

  const TMariaRecord content = FStore.Content();
  FView.SetAboutLineVisible(TAboutLine::Address, content.Flag(u"AMEGJELEN"));
  FView.SetAboutLineVisible(TAboutLine::Telephone, content.Flag(u"BMEGJELEN"));
  FView.SetAboutLineVisible(TAboutLine::Email, content.Flag(u"CMEGJELEN"));
  FView.SetBanner(content.Text(u"CIM"),
                  content.Text(u"SORA") + u' ' + content.Text(u"SORB") + u' ' +
                      content.Text(u"SORC"),
                  content.Text(u"LINK"));
  FStore.CountDisplay();
}

void TAdRotation::SelectPopupAndShow() {
  if (!FStore.Ensure()) return;
  if (SelectPopup()) FView.ShowPopup(CurrentPopupAd());
}

void TAdRotation::SelectNextPopup() {
  if (!FStore.Ensure([this](bool ready) { FView.SetAdBoxVisible(ready); })) return;
  if (SelectPopup()) FView.ReloadPopup(CurrentPopupAd());
}

bool TAdRotation::SelectPopup() {
  FStore.ApplyFilter(ScheduleFilterText(FClock(), TAdKind::Popup));
  FStore.Refresh();
  if (FStore.RecordCount() == 0) return false;
  Draw();
  FStore.CountDisplay();
  return true;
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

TPopupAd TAdRotation::CurrentPopupAd() {
  const qint64 azon = FStore.Schedule().Integer(u"AZON");
  const TMariaRecord& content = FStore.Content();
  return {azon, content.Text(u"LINK"), content.Bytes(u"KEP")};
}

}  // namespace lyravox

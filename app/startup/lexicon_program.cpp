#include "app/startup/lexicon_program.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>

#include "app/ads/ad_rotation.h"
#include "app/ads/ad_store_error.h"
#include "app/ads/fallback_ads.h"
#include "app/ads/popup_window.h"
#include "app/ads/window_ad_view.h"
#include "app/window/error_box.h"
#include "app/window/main_window.h"
#include "app/window/open_link.h"
#include "app/window/search_page.h"

namespace lyravox {

TLexiconProgram::TLexiconProgram(MainWindow& window, TAdStoreSettings adStoreSettings,
                                 TAdRunOptions options)
    : FWindow(window),
      FClock(std::move(options.Clock)),
      FAdStore(std::move(adStoreSettings), std::move(options.Probe)),
      FPopup(std::make_unique<PopupWindow>(&window)),
      FAdView(std::make_unique<TWindowAdView>(window, *FPopup)) {
  FRotationTimer.setInterval(options.RotationMilliseconds);
  connect(&FRotationTimer, &QTimer::timeout, this, &TLexiconProgram::Rotate);
  connect(FPopup.get(), &PopupWindow::NextRequested, this, &TLexiconProgram::NextPopupAd);
  connect(FPopup.get(), &PopupWindow::AdClicked, this, &TLexiconProgram::PopupAdClicked);
  FWindow.SetExitHandler([this] { CloseAll(); });
  FWindow.installEventFilter(this);
}

TLexiconProgram::~TLexiconProgram() {
  FWindow.removeEventFilter(this);
  FWindow.SetExitHandler({});
}

bool TLexiconProgram::eventFilter(QObject* watched, QEvent* event) {
  // Start-up runs once the window is on screen, so that the user sees it while the
  // first rotation waits on the network.
  if (watched == &FWindow && event->type() == QEvent::Show && !FStarted)
    QTimer::singleShot(0, this, &TLexiconProgram::Start);
  return QObject::eventFilter(watched, event);
}

void TLexiconProgram::Start() {
  if (FStarted) return;
  FStarted = true;
  // The built-in ads are read here; the last popup time starts now.
  FRotation = std::make_unique<TAdRotation>(FAdStore, *FAdView, ReadFallbackAds(), FClock);
  FAdStore.Ensure();
  Rotate();
  FRotationTimer.start();
  FWindow.Search()->PhraseBox()->clear();
  FWindow.Search()->HitCounter()->setText(QStringLiteral("0"));
  FWindow.ShowPage(MainWindow::Page::Lexicon);
}

template <class Step>
void TLexiconProgram::Guarded(Step&& step) {
  // The error box runs its own event loop, where the rotation timer keeps firing: a
  // store that keeps failing would stack one box on another every turn.
  if (FShowingError) return;
  try {
    step();
  } catch (const EAdStoreError& error) {
    FShowingError = true;
    ShowErrorBox(&FWindow, QString::fromUtf8(error.what()));
    FShowingError = false;
  }
}

void TLexiconProgram::Rotate() {
  Guarded([this] { FRotation->Rotate(); });
}

void TLexiconProgram::NextPopupAd() {
  Guarded([this] { FRotation->SelectNextPopup(); });
}

void TLexiconProgram::PopupAdClicked() {
  const TPopupAd& ad = FAdView->ShownPopupAd();
  if (ad.Azon == 0) return;
  bool counted = false;
  Guarded([&] {
    FAdStore.CountClick(ad.Azon);
    counted = true;
  });
  if (counted) OpenLink(FPopup->LinkText());
}

void TLexiconProgram::CloseAll() {
  FRotationTimer.stop();
  FPopup->close();
  FAdStore.Close();
}

}  // namespace lyravox

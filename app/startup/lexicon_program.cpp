/*
 * Runs the program around its main window. The constructor wires the rotation timer, the popup's
 * signals and the window's exit handler, and the window's first Show queues Start. Start
 * provisions the data file, resets the search page and builds the ad rotation. Each ad step that
 * reaches the store is posted to FWorker through PostOnce, where one atomic flag per kind of step
 * makes a new step skip while its predecessor still runs. Both the exit handler and the destructor
 * end the ads by cancelling the store and closing it on the worker.
 */
#include "app/startup/lexicon_program.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>

#include <cstdio>

#include "app/ads/fallback_ads.h"
#include "app/ads/popup_window.h"
#include "app/ads/window_ad_view.h"
#include "app/window/main_window.h"
#include "app/window/open_link.h"
#include "app/window/plain_message.h"
#include "app/window/search_page.h"

namespace lyravox {

// FAdView is built from *FPopup, which works only because FPopup is declared, and so initialised,
// before FAdView.
TLexiconProgram::TLexiconProgram(MainWindow& window, TAdStoreSettings adStoreSettings,
                                 TAdRunOptions options)
    : FWindow(window),
      FClock(std::move(options.Clock)),
      FAdStore(std::move(adStoreSettings), std::move(options.Probe)),
      FPopup(std::make_unique<PopupWindow>(&window)),
      FAdView(std::make_unique<TWindowAdView>(window, *FPopup)) {
  // The timer is only configured here; Start starts it once the rotation exists.
  FRotationTimer.setInterval(options.RotationMilliseconds);
  connect(&FRotationTimer, &QTimer::timeout, this, &TLexiconProgram::Rotate);
  connect(FPopup.get(), &PopupWindow::NextRequested, this, &TLexiconProgram::NextPopupAd);
  connect(FPopup.get(), &PopupWindow::AdClicked, this, &TLexiconProgram::PopupAdClicked);
  // The timer stops first so that no new turn is posted, and the data file is removed only after
  // the ads are ended.
  FWindow.SetExitHandler([this] {
    FRotationTimer.stop();
    FPopup->close();
    EndAds();
    FDataFile.Remove();
  });
  FWindow.installEventFilter(this);
}

// The exit handler is cleared so the window cannot call into a destroyed object; EndAds runs here
// whether or not the exit handler already ran.
TLexiconProgram::~TLexiconProgram() {
  FWindow.removeEventFilter(this);
  FWindow.SetExitHandler({});
  EndAds();
}

// Several Show events before Start runs can each queue it; Start's own FStarted check keeps it to
// one run.
bool TLexiconProgram::eventFilter(QObject* watched, QEvent* event) {
  // Start-up runs once the window is on screen, so that the user sees it at once.
  if (watched == &FWindow && event->type() == QEvent::Show && !FStarted)
    QTimer::singleShot(0, this, &TLexiconProgram::Start);
  return QObject::eventFilter(watched, event);
}

void TLexiconProgram::Start() {
  if (FStarted) return;
  FStarted = true;
  // A successful provision can still leave no file, hence the separate Exists check below.
  const ProvisionResult provisioned = FDataFile.Provision();
  if (provisioned != ProvisionResult::Success) {
    EndAfterMessage(ProvisionMessage(provisioned));
    return;
  }
  if (!FDataFile.Exists()) {
    EndAfterMessage(u"Nem található az adatállomány !");
    return;
  }
  // Everything here is done before the user can touch the window; nothing later undoes
  // what the user does meanwhile.
  FWindow.Search()->PhraseBox()->clear();
  FWindow.Search()->HitCounter()->setText(QStringLiteral("0"));
  FWindow.ShowPage(MainWindow::Page::Lexicon);
  // The built-in ads are read here; the last popup time starts now.
  FRotation = std::make_unique<TAdRotation>(FAdStore, *FAdView, ReadFallbackAds(), FClock);
  // A built-in ad shows at once, while the first look at the ad store may still take
  // seconds.
  PostOnce(FTurnUnderWay, [this] {
    // The built-in ad, the store check and the first turn run as one step under FTurnUnderWay, so
    // a timer tick during a slow Ensure is dropped.
    FRotation->ShowBuiltInAd();
    FAdStore.Ensure();
    FRotation->Rotate();
  });
  // The first timer turn follows RotationMilliseconds later, 14000 by default.
  FRotationTimer.start();
}

void TLexiconProgram::EndAfterMessage(std::u16string_view message) {
  // The view's size is passed explicitly, so the text needs no terminating null.
  const QString text = QString::fromUtf16(message.data(), static_cast<qsizetype>(message.size()));
  std::fprintf(stderr, "%s: %s\n", QCoreApplication::applicationName().toUtf8().constData(),
               text.toUtf8().constData());
  ShowPlainMessage(&FWindow, text);
  FWindow.End(1);
}

// exchange returns the flag's previous value. If it was already true, a step of this kind is still
// running and the new one is dropped: a tick at 14 s during a first turn still in Ensure is
// skipped, and the next comes at 28 s.
void TLexiconProgram::PostOnce(std::atomic<bool>& underWay, std::function<void()> step) {
  if (underWay.exchange(true)) return;
  FWorker.Post([&underWay, step = std::move(step)] {
    struct TDone {
      std::atomic<bool>& UnderWay;
      // The flag is cleared in a destructor, so it clears even when step throws.
      ~TDone() { UnderWay = false; }
    } done{underWay};
    step();
  });
}

void TLexiconProgram::Rotate() {
  // No null check is needed: the timer is started only after FRotation is made.
  PostOnce(FTurnUnderWay, [this] { FRotation->Rotate(); });
}

void TLexiconProgram::NextPopupAd() {
  // The popup's signals are connected in the constructor, before Start creates FRotation.
  if (!FRotation) return;
  PostOnce(FNextAdUnderWay, [this] { FRotation->SelectNextPopup(); });
}

void TLexiconProgram::PopupAdClicked() {
  // Azon 0 is neither counted nor opened.
  const TPopupAd& ad = FAdView->ShownPopupAd();
  if (ad.Azon == 0) return;
  // The id is copied, so the posted step does not depend on the view's ad staying the same.
  FWorker.Post([this, azon = ad.Azon] { FAdStore.CountClick(azon); });
  OpenWebLink(ad.Link);
}

void TLexiconProgram::EndAds() {
  // Cancel runs on the calling thread so the store stops waiting; Close is queued behind the
  // worker's remaining steps.
  FAdStore.Cancel();
  FWorker.Finish([this] { FAdStore.Close(); });
}

}  // namespace lyravox

#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

#include "app/ads/ad_rotation.h"
#include "app/ads/ad_store.h"
#include "app/ads/ad_store_settings.h"
#include "app/ads/ad_worker.h"
#include "app/startup/data_file.h"

namespace lyravox {

class MainWindow;
class PopupWindow;
class TWindowAdView;

// What the program's ads run with. The program takes the defaults; tests shorten the
// period, set the clock and replace the probe.
struct TAdRunOptions {
  int RotationMilliseconds = 14000;
  // Empty: the local clock.
  TAdClock Clock{};
  // Empty: the ad store's own probe.
  std::function<bool()> Probe{};
};

// The program's main sequence around its main window: the start-up when the window is
// first shown (the data file written out first; a failure shows its message and ends
// the program), the ad rotation every 14 seconds with its popup, and the closing of
// everything once an exit is confirmed, the data file's removal last. The lexicon
// database joins the sequence with the query that reads it.
//
// The ads' every step that reaches the ad store runs on the ads' worker thread; the
// window's thread only starts the steps and shows what they found, so the window never
// waits on the network. A turn still under way when the next falls due lets it pass;
// so does a press of "Következő hirdetés" while the one before is still looking.
class TLexiconProgram : public QObject {
  Q_OBJECT

public:
  // Takes over the window's exit handler and starts when the window is first shown.
  TLexiconProgram(MainWindow& window, TAdStoreSettings adStoreSettings,
                  TAdRunOptions options = {});
  ~TLexiconProgram() override;

  // The start-up sequence; runs once (the window's first show calls it).
  void Start();

  const DataFile& Data() const { return FDataFile; }

  PopupWindow& Popup() { return *FPopup; }
  const QTimer& RotationTimer() const { return FRotationTimer; }
  const TWindowAdView& AdView() const { return *FAdView; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Shows a start-up failure's message, says it on stderr too, and ends the program
  // with exit code 1.
  void EndAfterMessage(std::u16string_view message);
  void Rotate();
  void NextPopupAd();
  // Counts a click for the popup ad on screen and opens its link, a web page only. The
  // count reaches the store whenever the store can take it; the link does not wait.
  void PopupAdClicked();
  // Abandons what the ad store is waiting for and closes it on the worker, without
  // waiting for either.
  void EndAds();
  // Posts step unless the one posted before under the same flag is still under way.
  void PostOnce(std::atomic<bool>& underWay, std::function<void()> step);

  MainWindow& FWindow;
  DataFile FDataFile;
  TAdClock FClock;
  TAdStore FAdStore;
  std::unique_ptr<PopupWindow> FPopup;
  std::unique_ptr<TWindowAdView> FAdView;
  std::unique_ptr<TAdRotation> FRotation;
  QTimer FRotationTimer;
  bool FStarted = false;
  std::atomic<bool> FTurnUnderWay = false;
  std::atomic<bool> FNextAdUnderWay = false;
  // Last, so that it is gone, its thread ended, before anything its steps use.
  TAdWorker FWorker;
};

}  // namespace lyravox

#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

#include "app/ads/ad_rotation.h"
#include "app/ads/ad_store.h"
#include "app/ads/ad_store_settings.h"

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
// first shown, the ad rotation every 14 seconds with its popup, and the closing of
// everything once an exit is confirmed. The lexicon database joins the sequence with the
// query that reads it.
class TLexiconProgram : public QObject {
  Q_OBJECT

public:
  // Takes over the window's exit handler and starts when the window is first shown.
  TLexiconProgram(MainWindow& window, TAdStoreSettings adStoreSettings,
                  TAdRunOptions options = {});
  ~TLexiconProgram() override;

  // The start-up sequence; runs once (the window's first show calls it).
  void Start();

  TAdStore& AdStore() { return FAdStore; }
  PopupWindow& Popup() { return *FPopup; }
  const QTimer& RotationTimer() const { return FRotationTimer; }
  // Null before Start.
  TAdRotation* Rotation() const { return FRotation.get(); }
  const TWindowAdView& AdView() const { return *FAdView; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Rotate();
  void NextPopupAd();
  // Counts a click for the popup ad on screen, then opens its link; a failed count
  // shows its error and opens nothing.
  void PopupAdClicked();
  void CloseAll();
  // Runs one step of the ads; an error of the store is shown and ends that step. While
  // such an error is on screen, further steps are skipped.
  template <class Step>
  void Guarded(Step&& step);

  MainWindow& FWindow;
  TAdClock FClock;
  TAdStore FAdStore;
  std::unique_ptr<PopupWindow> FPopup;
  std::unique_ptr<TWindowAdView> FAdView;
  std::unique_ptr<TAdRotation> FRotation;
  QTimer FRotationTimer;
  bool FStarted = false;
  bool FShowingError = false;
};

}  // namespace lyravox

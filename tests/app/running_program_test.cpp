// The ads in the running program, as a user meets them, whatever the ad store does: the
// window serves its events all along (no stall over 200 ms), no error box comes up, the
// banner is never left blank, and what the user did stays as it was. The program is
// built as main() builds it and shown offscreen, against the private MariaDB server.

#include "app/startup/lexicon_program.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "app/ad_store_fixture.h"
#include "app/ads/fallback_ads.h"
#include "app/ads/popup_window.h"
#include "app/event_loop.h"
#include "app/loopback_port.h"
#include "app/message_box_answerer.h"
#include "app/mouse_click.h"
#include "app/window/about_texts.h"
#include "app/window/ad_box.h"
#include "app/window/main_window.h"
#include "app/window/search_page.h"
#include "app/window_watch.h"
#include "engine/platform/os/recording_opener.h"

namespace lyravox {
namespace {

using namespace std::chrono_literals;

class RunningProgram : public AdStoreServerTest {
protected:
  // The program as main() builds it, with the test's turn and clock, shown.
  void StartProgram(TAdStoreSettings settings, TAdRunOptions options = {}) {
    FWindow = std::make_unique<MainWindow>();
    FProgram = std::make_unique<TLexiconProgram>(*FWindow, std::move(settings), std::move(options));
    FWatch = std::make_unique<TWindowWatch>(*FWindow);
    FWindow->show();
  }

  // Whatever a case did, the window was served throughout, showed no error and was never
  // left blank: the first built-in ad comes at once, and a new ad replaces the old one.
  void TearDown() override {
    if (FWatch) {
      EXPECT_LE(FWatch->LongestStall(), kLongestAllowedStall);
      EXPECT_TRUE(FWatch->ErrorBoxes().isEmpty()) << FWatch->ErrorBoxes().join('\n').toStdString();
      EXPECT_LE(FWatch->LongestBlankBanner(), kLongestAllowedStall);
    }
    FProgram.reset();
    FWatch.reset();
    FWindow.reset();
  }

  QString BannerTitle() const { return FWindow->Ads()->TitleLine()->text(); }

  static bool IsBuiltIn(const QString& title) {
    const std::vector<TFallbackAd> ads = ReadFallbackAds();
    return std::any_of(ads.begin(), ads.end(), [&](const TFallbackAd& ad) { return ad.Title == title; });
  }

  std::unique_ptr<MainWindow> FWindow;
  std::unique_ptr<TLexiconProgram> FProgram;
  std::unique_ptr<TWindowWatch> FWatch;
};

TEST_F(RunningProgram, TheBannerKeepsTurningWhileThePopupIsOpen) {
  ASSERT_NO_THROW(ReplaceAds(Server(), {RunningToday(7, TAdKind::Banner), RunningToday(8, TAdKind::Popup)}));
  TTestClock clock(QDateTime::currentDateTime());
  StartProgram(Server().Settings(), {.RotationMilliseconds = 200, .Clock = clock.Function()});
  ASSERT_TRUE(RunEventsUntil([&] { return BannerTitle() == QStringLiteral("Hirdetés 7"); }, 10s));

  // Three minutes on, a turn opens the popup; the user leaves it open for two seconds.
  PopupWindow& popup = FProgram->Popup();
  qint64 displaysWhenShown = -1;
  qint64 displaysWhenClosed = -1;
  bool modal = false;
  QObject::connect(&popup, &PopupWindow::Shown, &popup, [&] {
    displaysWhenShown = CountersOf(Server(), 7).Displays;
    modal = popup.windowModality() == Qt::ApplicationModal;
    QTimer::singleShot(2000, &popup, [&] {
      displaysWhenClosed = CountersOf(Server(), 7).Displays;
      popup.reject();
    });
  });
  clock.Advance(180);
  ASSERT_TRUE(RunEventsUntil([&] { return displaysWhenClosed >= 0; }, 10s));

  // Ten turns fell due meanwhile; a busy machine may delay some, none may stop them.
  EXPECT_GE(displaysWhenClosed - displaysWhenShown, 5);
  EXPECT_TRUE(modal);
  EXPECT_EQ(CountersOf(Server(), 8).Displays, 1);
}

TEST_F(RunningProgram, LinksFromTheStoreOpenOnlyWebPagesAndEveryClickCounts) {
  TTestAd banner = RunningToday(7, TAdKind::Banner);
  banner.Link = QStringLiteral("file:///etc/passwd");
  TTestAd popupAd = RunningToday(8, TAdKind::Popup);
  popupAd.Link = QStringLiteral("javascript:alert(document.cookie)");
  ASSERT_NO_THROW(ReplaceAds(Server(), {banner, popupAd}));
  const RecordingOpener opener;
  TTestClock clock(QDateTime::currentDateTime());
  StartProgram(Server().Settings(), {.RotationMilliseconds = 200, .Clock = clock.Function()});
  ASSERT_TRUE(RunEventsUntil([&] { return BannerTitle() == QStringLiteral("Hirdetés 7"); }, 10s));
  AdBox& box = *FWindow->Ads();
  Click(*box.TitleLine());
  Click(*box.LinkLine());

  PopupWindow& popup = FProgram->Popup();
  QObject::connect(&popup, &PopupWindow::Shown, &popup, [&] {
    QTimer::singleShot(0, &popup, [&] {
      Click(*popup.Picture());
      Click(*popup.LinkLine());
      popup.reject();
    });
  });
  clock.Advance(180);
  // Both clicks count, though their link opens nothing.
  EXPECT_TRUE(RunEventsUntilCounted(Server(), 8, [](const TAdCounters& counters) { return counters.Clicks == 2; }));
  EXPECT_EQ(CountersOf(Server(), 8).ClicksLeft, 98);

  // The home page behind the box is the only link that reaches the opener.
  ClickAt(box, QPoint(600, 80));
  const std::string homePage = ReadAboutTexts().value(QStringLiteral("home_page")).toStdString();
  ASSERT_EQ(opener.WaitForTargets(1).size(), 1u);
  RunEventsFor(300ms);
  EXPECT_EQ(opener.WaitForTargets(1), std::vector<std::string>{homePage});
}

TEST_F(RunningProgram, ALockedStoreNeitherFreezesTheWindowNorShowsAnError) {
  ASSERT_NO_THROW(ReplaceAds(Server(), {RunningToday(7, TAdKind::Banner), RunningToday(8, TAdKind::Popup)}));
  const RecordingOpener opener;
  TTestClock clock(QDateTime::currentDateTime());
  StartProgram(Server().Settings(), {.RotationMilliseconds = 300, .Clock = clock.Function()});
  ASSERT_TRUE(RunEventsUntil([&] { return BannerTitle() == QStringLiteral("Hirdetés 7"); }, 10s));

  // While the popup is open another client locks the ad tables, and the user clicks the
  // ad: the server still answers pings, but every read and count waits.
  std::optional<TLockedAdTables> locked;
  bool clicked = false;
  PopupWindow& popup = FProgram->Popup();
  QObject::connect(&popup, &PopupWindow::Shown, &popup, [&] {
    QTimer::singleShot(0, &popup, [&] {
      locked.emplace(Server());
      Click(*popup.Picture());
      popup.reject();
      clicked = true;
    });
  });
  clock.Advance(180);
  ASSERT_TRUE(RunEventsUntil([&] { return clicked; }, 10s));
  EXPECT_EQ(opener.WaitForTargets(1), std::vector<std::string>{"https://hirdeto.example.org/ad/8"});
  // A store that does not answer is only a reason for the built-in ads.
  EXPECT_TRUE(RunEventsUntil([&] { return IsBuiltIn(BannerTitle()); }, 10s)) << BannerTitle().toStdString();

  // Once the lock is gone the store's ads come back, and the click arrives.
  locked.reset();
  EXPECT_TRUE(RunEventsUntil([&] { return BannerTitle() == QStringLiteral("Hirdetés 7"); }, 15s));
  EXPECT_TRUE(RunEventsUntilCounted(Server(), 8, [](const TAdCounters& counters) { return counters.Clicks == 1; }));
}

TEST_F(RunningProgram, ASlowProbeLeavesTheBuiltInAdsOnScreenAndWhatTheUserDidAlone) {
  // Every probe waits 300 ms and finds the machine offline: the start-up's check and its
  // first turn take nine of them.
  auto probes = std::make_shared<std::atomic<int>>(0);
  StartProgram(Server().Settings(), {.RotationMilliseconds = 1000, .Probe = [probes] {
                                       std::this_thread::sleep_for(300ms);
                                       ++*probes;
                                       return false;
                                     }});
  // The user turns to the search page and types at once, while the first check runs.
  QTimer::singleShot(100, FWindow.get(), [&] {
    FWindow->ShowPage(MainWindow::Page::Search);
    FWindow->Search()->PhraseBox()->setText(QStringLiteral("Petőfi"));
  });
  ASSERT_TRUE(RunEventsUntil([&] { return *probes >= 9; }, 20s));
  RunEventsFor(1500ms);

  EXPECT_TRUE(IsBuiltIn(BannerTitle())) << BannerTitle().toStdString();
  EXPECT_EQ(FWindow->Pages()->currentIndex(), static_cast<int>(MainWindow::Page::Search));
  EXPECT_EQ(FWindow->Search()->PhraseBox()->text(), QStringLiteral("Petőfi"));
}

TEST_F(RunningProgram, ExitDoesNotWaitForAnUnfinishedCheck) {
  // The probe host never answers: each probe waits out its two seconds.
  const TLoopbackPort unanswered(TLoopbackPort::TKind::Unanswered);
  TAdStoreSettings settings = Server().Settings();
  settings.ProbeHost = "127.0.0.1";
  settings.ProbePort = unanswered.Port();
  StartProgram(settings);

  // 300 ms in, the first probe is waiting; the user ends the program and says yes.
  QElapsedTimer sinceYes;
  qint64 closing = -1;
  QTimer::singleShot(300, FWindow.get(), [&] {
    const MessageBoxAnswerer yes(QMessageBox::Yes, [&] { sinceYes.start(); });
    FWindow->close();
    closing = sinceYes.elapsed();
  });
  ASSERT_TRUE(RunEventsUntil([&] { return closing >= 0; }, 15s));
  EXPECT_FALSE(FWindow->isVisible());
  EXPECT_LT(closing, kLongestAllowedStall.count());

  // Ending the program does not wait for the check either.
  QElapsedTimer ending;
  ending.start();
  FProgram.reset();
  EXPECT_LT(ending.elapsed(), kLongestAllowedStall.count());
}

TEST_F(RunningProgram, LeavesNoUnfinishedHandshakeAtTheStore) {
  ASSERT_NO_THROW(ReplaceAds(Server(), {RunningToday(7, TAdKind::Banner)}));
  const qint64 before = Server().GlobalStatus("Aborted_connects");
  StartProgram(Server().Settings(), {.RotationMilliseconds = 50});
  // Forty turns: ten minutes of the program at its own pace.
  EXPECT_TRUE(RunEventsUntilCounted(Server(), 7, [](const TAdCounters& counters) { return counters.Displays >= 40; }, 60s));
  EXPECT_EQ(Server().GlobalStatus("Aborted_connects"), before);
}

}  // namespace
}  // namespace lyravox

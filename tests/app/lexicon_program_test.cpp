// The program's sequence around its windows: start-up fills the ad box and starts the
// rotation, the popup's next ad and its clicks, and a confirmed exit that ends the ads.
// Against the private MariaDB server where the store is online.

#include "app/startup/lexicon_program.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>

#include <algorithm>
#include <filesystem>

#include "app/ad_store_fixture.h"
#include "app/ads/fallback_ads.h"
#include "app/ads/popup_window.h"
#include "app/ads/window_ad_view.h"
#include "app/event_loop.h"
#include "app/message_box_answerer.h"
#include "app/window/ad_box.h"
#include "app/window/main_window.h"
#include "app/window/search_page.h"
#include "engine/platform/os/recording_opener.h"

namespace lyravox {
namespace {

using namespace std::chrono_literals;

TEST(LexiconProgram, OfflineStartShowsABuiltInAdAndStartsTheRotation) {
  MainWindow window;
  TLexiconProgram program(window, TAdStoreSettings{});
  window.Search()->HitCounter()->setText(QStringLiteral("12"));
  window.ShowPage(MainWindow::Page::About);

  program.Start();
  EXPECT_TRUE(program.RotationTimer().isActive());
  EXPECT_EQ(program.RotationTimer().interval(), 14000);
  EXPECT_EQ(window.Search()->HitCounter()->text(), QStringLiteral("0"));
  EXPECT_EQ(window.Pages()->currentIndex(), 0);

  const std::vector<TFallbackAd> builtIn = ReadFallbackAds();
  const auto showsBuiltInAd = [&] {
    const QString title = window.Ads()->TitleLine()->text();
    return std::any_of(builtIn.begin(), builtIn.end(),
                       [&](const TFallbackAd& ad) { return ad.Title == title; });
  };
  EXPECT_TRUE(RunEventsUntil(showsBuiltInAd, 5s)) << window.Ads()->TitleLine()->text().toStdString();
}

// The data file: written at start-up into the current directory, gone after a confirmed
// exit. A start-up that cannot write it shows "Hiba történt - 2 !" in a plain box and
// ends the program: the window closes and the application's exec() answers 1.
TEST(LexiconProgram, StartWritesTheDataFileAndAConfirmedExitRemovesIt) {
  const std::filesystem::path path = std::filesystem::current_path() / "Data.tdbd";
  MainWindow window;
  TLexiconProgram program(window, TAdStoreSettings{});
  program.Start();
  ASSERT_EQ(program.Data().Path(), path);
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_TRUE(program.Data().Exists());
  {
    MessageBoxAnswerer no(QMessageBox::No);
    window.close();
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  {
    MessageBoxAnswerer yes(QMessageBox::Yes);
    window.close();
    EXPECT_EQ(yes.Count(), 1);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(LexiconProgram, AFailedProvisioningShowsItsMessageAndEndsTheProgram) {
  const std::filesystem::path path = std::filesystem::current_path() / "Data.tdbd";
  std::filesystem::create_directory(path);  // in the way, for root too
  MainWindow window;
  TLexiconProgram program(window, TAdStoreSettings{});
  window.show();
  MessageBoxAnswerer ok(QMessageBox::Ok);
  const int exitCode = QApplication::exec();
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(ok.Count(), 1);
  EXPECT_EQ(ok.Text(), QStringLiteral("Hiba történt - 2 !"));
  EXPECT_EQ(ok.Title(), QCoreApplication::applicationName());
  EXPECT_EQ(ok.Buttons(), QMessageBox::Ok);
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(program.RotationTimer().isActive());
  EXPECT_TRUE(std::filesystem::is_directory(path));
  std::filesystem::remove(path);
}

class LexiconProgramOnline : public AdStoreServerTest {};

TEST_F(LexiconProgramOnline, StartCountsTheBannerItShowsAndPopupClicksOpenTheLink) {
  ASSERT_NO_THROW(ReplaceAds(Server(), {RunningToday(7, TAdKind::Banner), RunningToday(8, TAdKind::Popup)}));
  RecordingOpener opener;
  MainWindow window;
  TLexiconProgram program(window, Server().Settings());

  program.Start();
  EXPECT_TRUE(RunEventsUntil([&] { return window.Ads()->TitleLine()->text() == QStringLiteral("Hirdetés 7"); }, 10s));
  EXPECT_TRUE(RunEventsUntilCounted(Server(), 7, [](const TAdCounters& counters) { return counters.Displays == 1; }));

  // The popup's next ad, then a click on it: counted for that ad, and its link opens.
  emit program.Popup().NextRequested();
  ASSERT_TRUE(RunEventsUntil([&] { return program.AdView().ShownPopupAd().Azon == 8; }, 10s));
  EXPECT_EQ(program.Popup().LinkText(), QStringLiteral("https://hirdeto.example.org/ad/8"));
  emit program.Popup().AdClicked();
  EXPECT_EQ(opener.WaitForTargets(1), std::vector<std::string>{"https://hirdeto.example.org/ad/8"});
  EXPECT_TRUE(RunEventsUntilCounted(Server(), 8, [](const TAdCounters& counters) {
    return counters.Displays == 1 && counters.Clicks == 1 && counters.ClicksLeft == 99;
  }));

  // A confirmed exit stops the rotation and ends the ads: a click after it counts nothing.
  {
    MessageBoxAnswerer yes(QMessageBox::Yes);
    window.close();
    EXPECT_EQ(yes.Count(), 1);
  }
  EXPECT_FALSE(program.RotationTimer().isActive());
  emit program.Popup().AdClicked();
  RunEventsFor(300ms);
  EXPECT_EQ(CountersOf(Server(), 8).Clicks, 1);
}

}  // namespace
}  // namespace lyravox

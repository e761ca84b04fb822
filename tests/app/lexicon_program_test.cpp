// The program's sequence around its windows: start-up fills the ad box and starts the
// rotation, the popup counts its clicks and opens their links, and a confirmed exit
// closes the ad store. Against the private MariaDB server where the store is online.

#include "app/startup/lexicon_program.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>

#include <mysql.h>

#include <algorithm>

#include "app/ad_store_fixture.h"
#include "app/ads/ad_rotation.h"
#include "app/ads/fallback_ads.h"
#include "app/ads/popup_window.h"
#include "app/ads/window_ad_view.h"
#include "app/message_box_answerer.h"
#include "app/window/ad_box.h"
#include "app/window/main_window.h"
#include "app/window/search_page.h"
#include "engine/platform/os/recording_opener.h"

namespace lyravox {
namespace {

TEST(LexiconProgram, OfflineStartShowsABuiltInAdAndStartsTheRotation) {
  MainWindow window;
  TLexiconProgram program(window, TAdStoreSettings{});
  window.Search()->HitCounter()->setText(QStringLiteral("12"));
  window.ShowPage(MainWindow::Page::About);

  program.Start();

  const std::vector<TFallbackAd> builtIn = ReadFallbackAds();
  const QString title = window.Ads()->TitleLine()->text();
  EXPECT_TRUE(std::any_of(builtIn.begin(), builtIn.end(), [&](const TFallbackAd& ad) { return ad.Title == title; }))
      << title.toStdString();
  EXPECT_FALSE(program.AdStore().Ready());
  EXPECT_TRUE(program.RotationTimer().isActive());
  EXPECT_EQ(program.RotationTimer().interval(), 14000);
  EXPECT_EQ(window.Search()->HitCounter()->text(), QStringLiteral("0"));
  EXPECT_EQ(window.Pages()->currentIndex(), 0);
}

class LexiconProgramOnline : public AdStoreServerTest {};

// While it lives, the store refuses every count of displays and clicks: the connection
// and the reading stay fine, so the failure reaches the program as an error.
class RefusedCounts {
public:
  explicit RefusedCounts(TMariaDbServer& server) : FServer(server) {
    Run("CREATE TRIGGER refuse_counts BEFORE UPDATE ON tbl_Hdetes_sum FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'counting refused'");
  }
  ~RefusedCounts() { Run("DROP TRIGGER IF EXISTS refuse_counts"); }

private:
  void Run(const char* sql) {
    MYSQL* handle = FServer.Admin().Handle();
    EXPECT_EQ(mysql_query(handle, sql), 0) << mysql_error(handle);
  }
  TMariaDbServer& FServer;
};

// The message boxes on screen.
QList<QMessageBox*> OpenMessageBoxes() {
  QList<QMessageBox*> open;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
      open.append(box);
  return open;
}

TEST_F(LexiconProgramOnline, AStoreThatKeepsFailingShowsOneErrorAtATime) {
  ReplaceAds(Server(), {RunningToday(7, TAdKind::Banner), RunningToday(8, TAdKind::Popup)});
  RefusedCounts refused(Server());
  MainWindow window;
  TLexiconProgram program(window, Server().Settings());

  // The first error box stays up until an ad step has fallen due under it (the box's
  // event loop serves the timers, the 14-second one too); then each box is answered.
  bool stepDue = false;
  bool stepDone = false;
  int answered = 0;
  qsizetype mostAtOnce = 0;
  QString firstText;
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    const QList<QMessageBox*> open = OpenMessageBoxes();
    mostAtOnce = std::max(mostAtOnce, open.size());
    if (open.isEmpty()) return;
    if (!stepDue) {
      stepDue = true;
      QTimer::singleShot(0, [&] {
        emit program.Popup().NextRequested();
        stepDone = true;
      });
      return;
    }
    if (!stepDone && open.size() < 2) return;
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    if (answered++ == 0) firstText = box->windowTitle() + QStringLiteral(" ") + box->text();
    box->button(QMessageBox::Ok)->click();
  });
  answerer.start(5);

  program.Start();
  EXPECT_TRUE(stepDone);
  EXPECT_EQ(mostAtOnce, 1);
  EXPECT_EQ(answered, 1);
  EXPECT_TRUE(firstText.startsWith(QStringLiteral("Hiba: ")) && firstText.contains(QStringLiteral("counting refused")))
      << firstText.toStdString();

  // Once the box is answered, the next step runs and shows its own error.
  emit program.Popup().NextRequested();
  EXPECT_EQ(answered, 2);
  EXPECT_TRUE(program.RotationTimer().isActive());
}

TEST_F(LexiconProgramOnline, StartCountsTheBannerItShowsAndPopupClicksOpenTheLink) {
  ReplaceAds(Server(), {RunningToday(7, TAdKind::Banner), RunningToday(8, TAdKind::Popup)});
  RecordingOpener opener;
  MainWindow window;
  TLexiconProgram program(window, Server().Settings());

  program.Start();
  EXPECT_TRUE(program.AdStore().Ready());
  EXPECT_EQ(window.Ads()->TitleLine()->text(), QStringLiteral("Hirdetés 7"));
  EXPECT_EQ(CountersOf(Server(), 7).Displays, 1);

  // The popup's next ad, then a click on it: counted for that ad, then its link opens.
  program.Rotation()->SelectNextPopup();
  ASSERT_EQ(program.AdView().ShownPopupAd().Azon, 8);
  EXPECT_EQ(program.Popup().LinkText(), QStringLiteral("https://hirdeto.example.org/ad/8"));
  emit program.Popup().AdClicked();
  const TAdCounters popup = CountersOf(Server(), 8);
  EXPECT_EQ(popup.Displays, 1);
  EXPECT_EQ(popup.Clicks, 1);
  EXPECT_EQ(popup.ClicksLeft, 99);
  EXPECT_EQ(opener.WaitForTargets(1), std::vector<std::string>{"https://hirdeto.example.org/ad/8"});

  // A confirmed exit closes the store: later rotations find it closed.
  {
    MessageBoxAnswerer yes(QMessageBox::Yes);
    window.close();
    EXPECT_EQ(yes.Count(), 1);
  }
  EXPECT_FALSE(program.RotationTimer().isActive());
  EXPECT_FALSE(program.AdStore().Ready());
}

}  // namespace
}  // namespace lyravox

/*
 * Drives TAdRotation against the shared test database server. A recording view stands in for the
 * windows, a settable test clock gives the time, and some tests add scripted draws. Each Rotate
 * shows a matching banner and counts one display in the store, and after enough minutes it also
 * shows a popup. SelectNextPopup reloads the popup with the next one. The tests cover which
 * schedule rows match, the rule against repeating a position, popup timing (including across
 * midnight), the about-line flags, and the built-in ads used while the store cannot be reached.
 */
#include "app/ads/ad_rotation.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "app/ad_store_fixture.h"
#include "app/ads/ad_store_error.h"

namespace lyravox {
namespace {

struct TBanner {
  QString Title, Text, Link;
  bool operator==(const TBanner&) const = default;
};

// Records what the rotation shows, as the windows would show it.
class TRecordingView : public TAdView {
public:
  void SetBanner(const QString& title, const QString& text, const QString& link) override {
    Banner = {title, text, link};
  }
  void SetAdBoxVisible(bool visible) override { AdBoxVisible = visible; }
  void SetAboutLineVisible(TAboutLine line, bool visible) override { AboutLines[line] = visible; }
  bool IsPopupShowing() const override { return PopupShowing; }
  void ShowPopup(const TPopupAd& ad) override { ShownPopups.push_back(ad); }
  void ReloadPopup(const TPopupAd& ad) override { ReloadedPopups.push_back(ad); }

  // The ad the banner shows, by the title the tests give each ad ("Hirdetés <AZON>").
  qint64 BannerAzon() const {
    const QString prefix = QStringLiteral("Hirdetés ");
    // toLongLong also gives 0 for an unreadable number, so 0 means "no numbered ad", such as an
    // empty banner or a built-in ad.
    return Banner.Title.startsWith(prefix) ? Banner.Title.mid(prefix.size()).toLongLong() : 0;
  }

  TBanner Banner;
  // Optional, so offline tests can tell "never set" from "hidden".
  std::optional<bool> AdBoxVisible;
  std::map<TAboutLine, bool> AboutLines;
  // Set by the tests; IsPopupShowing reports it back to the rotation.
  bool PopupShowing = false;
  std::vector<TPopupAd> ShownPopups;
  std::vector<TPopupAd> ReloadedPopups;
};

// Draws that follow a script, checking the count each was asked for.
class TScriptedDraws {
public:
  // Each pick becomes one expected draw with the same count. Draws are used in order across Add
  // calls.
  void Add(int count, std::vector<int> picks) {
    for (int pick : picks) FScript->push_back({count, pick});
  }
  TAdDraw Function() const {
    // The lambda shares the queue, so picks added after the function is handed to a rotation are
    // still seen. An unscripted draw fails the test but returns 1 so the rotation can go on. Picks
    // are 1-based positions, as Fallback's c - 1 shows.
    return [script = FScript](int count) {
      EXPECT_FALSE(script->empty()) << "an unscripted draw from " << count;
      if (script->empty()) return 1;
      const auto [expected, pick] = script->front();
      script->pop_front();
      EXPECT_EQ(count, expected);
      return pick;
    };
  }
  bool Done() const { return FScript->empty(); }

private:
  std::shared_ptr<std::deque<std::pair<int, int>>> FScript =
      std::make_shared<std::deque<std::pair<int, int>>>();
};

// Display counts keyed by ad number, covering every ad on the server.
std::map<qint64, qint64> AllDisplays(TMariaDbServer& server) {
  std::map<qint64, qint64> displays;
  for (const auto& [azon, counters] : AllCounters(server)) displays[azon] = counters.Displays;
  return displays;
}

// Every test gets a store on the shared server's settings, a fresh view and its own clock.
class AdRotationTest : public AdStoreServerTest {
protected:
  TAdStore FStore{TMariaDbServer::Shared().Settings()};
  TRecordingView FView;
  TTestClock FClock;
};

TEST_F(AdRotationTest, EachTurnCountsOneDisplayOfTheMatchingBannerItShows) {
  const QDate today = TestNow().date();
  const std::chrono::seconds now(10 * 3600 + 30 * 60);
  std::array<bool, 7> notOnWednesday = {true, true, true, false, true, true, true};
  std::array<bool, 7> onlyOnWednesday = {false, false, false, true, false, false, false};
  // Matching ads at the edges of every condition, and one ad failing each condition.
  const std::vector<TTestAd> ads = {
      {.Azon = 1},
      {.Azon = 2, .First = today, .Last = today},
      {.Azon = 3, .DayStart = now, .DayEnd = now, .Days = onlyOnWednesday, .ClicksLeft = 1},
      {.Azon = 4, .WithContent = false},
      {.Azon = 11, .ClicksLeft = 0},
      {.Azon = 12, .ClicksLeft = -3},
      {.Azon = 13, .First = today.addDays(1)},
      {.Azon = 14, .Last = today.addDays(-1)},
      {.Azon = 15, .DayStart = now + std::chrono::seconds(60)},
      {.Azon = 16, .DayEnd = now - std::chrono::seconds(1)},
      {.Azon = 17, .Days = notOnWednesday},
      {.Azon = 18, .Kind = TAdKind::Popup},
  };
  ASSERT_NO_THROW(ReplaceAds(Server(), ads));
  TAdRotation rotation(FStore, FView, ReadFallbackAds(), FClock.Function());

  std::map<qint64, qint64> expected = AllDisplays(Server());
  std::set<qint64> drawn;
  for (int turn = 0; turn < 40; ++turn) {
    // Anywhere within the matching minute.
    FClock.Set(TestNow().addSecs(turn % 45));
    rotation.Rotate();
    EXPECT_EQ(FView.AdBoxVisible, true);
    const qint64 azon = FView.BannerAzon();
    if (azon == 0) {
      // Ad 4 has no content: an empty banner, still counted.
      EXPECT_EQ(FView.Banner, (TBanner{QString(), QStringLiteral("  "), QString()}));
      ++expected[4];
      drawn.insert(4);
    } else {
      ASSERT_LT(azon, 10) << "drawn although it must not run now";
      EXPECT_EQ(FView.Banner.Text, QStringLiteral("első második harmadik"));
      ++expected[azon];
      drawn.insert(azon);
    }
    // Checking after every turn proves each turn counts exactly one display, and only for the ad
    // it showed.
    ASSERT_EQ(AllDisplays(Server()), expected) << "turn " << turn;
  }
  EXPECT_EQ(drawn, (std::set<qint64>{1, 2, 3, 4}));
  EXPECT_TRUE(FView.ShownPopups.empty());
}

TEST_F(AdRotationTest, WithThreeOrMoreMatchesTwoDrawsInARowNeverGiveTheSamePosition) {
  ASSERT_NO_THROW(ReplaceAds(Server(), {{.Azon = 10}, {.Azon = 20}, {.Azon = 30}}));
  TAdRotation rotation(FStore, FView, ReadFallbackAds(), FClock.Function());
  qint64 last = 0;
  std::set<qint64> drawn;
  // Without a script the draws are random, so 60 turns show that neighbours differ and that all
  // three ads appear.
  for (int turn = 0; turn < 60; ++turn) {
    rotation.Rotate();
    const qint64 azon = FView.BannerAzon();
    EXPECT_NE(azon, last) << "turn " << turn;
    drawn.insert(azon);
    last = azon;
  }
  EXPECT_EQ(drawn, (std::set<qint64>{10, 20, 30}));
}

TEST_F(AdRotationTest, TheDrawIsRepeatedOnlyForTheLastPositionAndOnlyFromThreeMatchesOn) {
  ASSERT_NO_THROW(ReplaceAds(Server(), {{.Azon = 10}, {.Azon = 20}, {.Azon = 30}}));
  TScriptedDraws draws;
  TAdRotation rotation(FStore, FView, ReadFallbackAds(), FClock.Function(), draws.Function());
  const struct {
    std::vector<int> Picks;
    qint64 Shown;
  } turns[] = {{{2}, 20}, {{2, 2, 3}, 30}, {{1}, 10}, {{1, 1, 1, 2}, 20}};
  for (const auto& turn : turns) {
    draws.Add(3, turn.Picks);
    rotation.Rotate();
    EXPECT_EQ(FView.BannerAzon(), turn.Shown);
  }

  // With two matches the same position may come again.
  ASSERT_NO_THROW(ReplaceAds(Server(), {{.Azon = 10}, {.Azon = 20}}));
  draws.Add(2, {2});
  rotation.Rotate();
  EXPECT_EQ(FView.BannerAzon(), 20);
  draws.Add(2, {2});
  rotation.Rotate();
  EXPECT_EQ(FView.BannerAzon(), 20);
  EXPECT_TRUE(draws.Done());
}

TEST_F(AdRotationTest, BannerAndPopupShareTheLastPosition) {
  ASSERT_NO_THROW(ReplaceAds(Server(), {{.Azon = 10},
                                        {.Azon = 20},
                                        {.Azon = 30},
                                        {.Azon = 41, .Kind = TAdKind::Popup},
                                        {.Azon = 42, .Kind = TAdKind::Popup},
                                        {.Azon = 43, .Kind = TAdKind::Popup}}));
  TScriptedDraws draws;
  TAdRotation rotation(FStore, FView, ReadFallbackAds(), FClock.Function(), draws.Function());
  // The popup and banner draws each ask for a count of 3, their own kind's matches. The position
  // refused is the one the other kind drew last.
  draws.Add(3, {1});
  rotation.Rotate();
  EXPECT_EQ(FView.BannerAzon(), 10);

  // Three minutes on the popup comes first: position 1 was the banner's, so ad 41 (the
  // first popup) cannot be drawn; then the banner may not take the popup's position.
  FClock.Set(TestNow().addSecs(180));
  draws.Add(3, {1, 2});
  draws.Add(3, {2, 3});
  rotation.Rotate();
  ASSERT_EQ(FView.ShownPopups.size(), 1u);
  EXPECT_EQ(FView.ShownPopups[0].Azon, 42);
  EXPECT_EQ(FView.BannerAzon(), 30);
  EXPECT_TRUE(draws.Done());
}

TEST_F(AdRotationTest, ThePopupComesAfterMoreThanTwoWholeMinutesAndCountsItsDisplay) {
  const QByteArray picture("\xFF\xD8\xFF\xE0 kep \xFF\xD9");
  ASSERT_NO_THROW(ReplaceAds(Server(), {{.Azon = 1},
                                        {.Azon = 8,
                                         .Kind = TAdKind::Popup,
                                         .Link = QStringLiteral("https://popup.example.org"),
                                         .Picture = picture}}));
  TAdRotation rotation(FStore, FView, ReadFallbackAds(), FClock.Function());
  const struct {
    int Seconds;  // after start-up
    size_t Popups;
  } turns[] = {{14, 0}, {179, 0}, {180, 1}, {194, 1}, {359, 1}, {360, 2}};
  for (const auto& turn : turns) {
    FClock.Set(TestNow().addSecs(turn.Seconds));
    rotation.Rotate();
    EXPECT_EQ(FView.ShownPopups.size(), turn.Popups) << turn.Seconds << " s";
    EXPECT_EQ(FView.BannerAzon(), 1);
  }
  EXPECT_EQ(FView.ShownPopups.back().Azon, 8);
  EXPECT_EQ(FView.ShownPopups.back().Link, QStringLiteral("https://popup.example.org"));
  EXPECT_EQ(FView.ShownPopups.back().Picture, picture);
  EXPECT_EQ(CountersOf(Server(), 8).Displays, 2);
  EXPECT_EQ(CountersOf(Server(), 1).Displays, 6);

  // A popup that is still showing is not opened again; the check still resets the time.
  FView.PopupShowing = true;
  // 540 s is 180 s after the last popup, but the popup is still showing, so nothing opens or
  // counts. 600 s is only 60 s after that check, so again nothing opens.
  FClock.Set(TestNow().addSecs(540));
  rotation.Rotate();
  FView.PopupShowing = false;
  FClock.Set(TestNow().addSecs(600));
  rotation.Rotate();
  EXPECT_EQ(FView.ShownPopups.size(), 2u);
  EXPECT_EQ(CountersOf(Server(), 8).Displays, 2);
}

TEST_F(AdRotationTest, AcrossMidnightThePopupStillWaitsItsMinutes) {
  ASSERT_NO_THROW(ReplaceAds(Server(), {{.Azon = 1}, {.Azon = 8, .Kind = TAdKind::Popup}}));
  // The clock is set before the rotation is built, so start-up falls at 23:58:30. At 149 s (two
  // whole minutes, past midnight) there is no popup; at 180 s there is one. So elapsed time is
  // measured across the change of date.
  const QDateTime start(TestNow().date(), QTime(23, 58, 30));
  FClock.Set(start);
  TAdRotation rotation(FStore, FView, ReadFallbackAds(), FClock.Function());
  FClock.Set(start.addSecs(149));
  rotation.Rotate();
  EXPECT_TRUE(FView.ShownPopups.empty());
  FClock.Set(start.addSecs(180));
  rotation.Rotate();
  EXPECT_EQ(FView.ShownPopups.size(), 1u);
}

TEST_F(AdRotationTest, TheNextPopupIsDrawnCountedAndReloaded) {
  ASSERT_NO_THROW(ReplaceAds(Server(), {{.Azon = 8, .Kind = TAdKind::Popup, .ClicksLeft = 2}}));
  TAdRotation rotation(FStore, FView, ReadFallbackAds(), FClock.Function());
  // With one popup ad, the next one is the same ad again, counted again.
  for (int press = 1; press <= 2; ++press) {
    // SelectNextPopup reloads rather than shows. It also makes the ad box visible and counts a
    // display on each press.
    rotation.SelectNextPopup();
    EXPECT_EQ(FView.AdBoxVisible, true);
    ASSERT_EQ(FView.ReloadedPopups.size(), static_cast<size_t>(press));
    EXPECT_EQ(FView.ReloadedPopups.back().Azon, 8);
    EXPECT_EQ(CountersOf(Server(), 8).Displays, press);
  }
  // Its clicks used up, it is not drawn again and the popup keeps what it shows.
  FStore.CountClick(8);
  FStore.CountClick(8);
  const TAdCounters counters = CountersOf(Server(), 8);
  EXPECT_EQ(counters.Clicks, 2);
  EXPECT_EQ(counters.ClicksLeft, 0);
  // With ClicksLeft at 0 the ad no longer matches, so nothing is reloaded or counted.
  rotation.SelectNextPopup();
  EXPECT_EQ(FView.ReloadedPopups.size(), 2u);
  EXPECT_EQ(CountersOf(Server(), 8).Displays, 2);
}

TEST_F(AdRotationTest, TheAboutLinesFollowTheBannersFlags) {
  const TMariaValue yes = qint64(1), no = qint64(0), null = std::monostate();
  const struct {
    TMariaValue Address, Telephone, Email;
    bool ShowAddress, ShowTelephone, ShowEmail;
  } cases[] = {
      {yes, no, null, true, false, false},
      {null, yes, yes, false, true, true},
      {no, null, yes, false, false, true},
  };
  // Each case uses a new rotation but the same view. All three flags are set every time, so the
  // map is overwritten as a whole: 1 shows a line, and 0 or null hide it.
  for (const auto& c : cases) {
    ASSERT_NO_THROW(ReplaceAds(Server(), {{.Azon = 1,
                                           .AboutAddress = c.Address,
                                           .AboutTelephone = c.Telephone,
                                           .AboutEmail = c.Email}}));
    TAdRotation rotation(FStore, FView, ReadFallbackAds(), FClock.Function());
    rotation.Rotate();
    EXPECT_EQ(FView.AboutLines, (std::map<TAboutLine, bool>{{TAboutLine::Address, c.ShowAddress},
                                                            {TAboutLine::Telephone, c.ShowTelephone},
                                                            {TAboutLine::Email, c.ShowEmail}}));
  }
}

TEST_F(AdRotationTest, NoMatchingBannerLeavesTheBannerEmptyAndCountsNothing) {
  ASSERT_NO_THROW(ReplaceAds(Server(), {{.Azon = 1, .ClicksLeft = 0}}));
  TAdRotation rotation(FStore, FView, ReadFallbackAds(), FClock.Function());
  // A stale banner must be cleared. Ad 4 above had no content and got "  " as its text, while no
  // match at all gives three empty fields.
  FView.Banner = {QStringLiteral("régi"), QStringLiteral("régi"), QStringLiteral("régi")};
  rotation.Rotate();
  EXPECT_EQ(FView.Banner, TBanner());
  EXPECT_EQ(FView.AdBoxVisible, true);
  EXPECT_EQ(CountersOf(Server(), 1).Displays, 0);
}

TEST_F(AdRotationTest, TheSampleAdsRunOnAnyDayWithJpegPictures) {
  ASSERT_NO_THROW(ReplaceAds(Server(), {}));
  ASSERT_NO_THROW(
      Server().RunScriptFile(std::filesystem::path(LYRAVOX_DATA_DIR) / "adstore" / "sample.sql"));
  // The sample script's ads must match at any moment, from the start of one century to the end of
  // it. A new rotation is built for each moment.
  for (const QDateTime& when : {QDateTime(QDate(2000, 1, 1), QTime(0, 0)), TestNow(),
                                QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59))}) {
    SCOPED_TRACE(when.toString(Qt::ISODate).toStdString());
    FClock.Set(when);
    TAdRotation rotation(FStore, FView, ReadFallbackAds(), FClock.Function());
    rotation.Rotate();
    // The store's Schedule row shows the last kind read: TIP 1 after a banner turn, 3 after
    // SelectNextPopup.
    EXPECT_EQ(FStore.Schedule().Integer(u"TIP"), 1);
    EXPECT_FALSE(FView.Banner.Title.isEmpty());
    EXPECT_EQ(FView.Banner.Title, FStore.Content().Text(u"CIM"));
    EXPECT_TRUE(FView.Banner.Link.startsWith(QStringLiteral("https://")));

    FView.ReloadedPopups.clear();
    rotation.SelectNextPopup();
    ASSERT_EQ(FView.ReloadedPopups.size(), 1u);
    EXPECT_EQ(FStore.Schedule().Integer(u"TIP"), 3);
    const QImage picture = QImage::fromData(FView.ReloadedPopups[0].Picture, "JPEG");
    EXPECT_EQ(picture.size(), QSize(160, 220));
  }
}

class AdRotationOffline : public AdRotationTest {
protected:
  // The built-in ad shown by a draw of c.
  static TBanner Fallback(int c) {
    const TFallbackAd ad = ReadFallbackAds().at(static_cast<size_t>(c - 1));
    return {ad.Title, ad.Description, ad.Link};
  }
};

TEST_F(AdRotationOffline, ARefusedLoginShowsTheBuiltInAds) {
  // A wrong user makes the login fail. Every draw then asks for the size of the built-in list, and
  // the picks repeat on purpose.
  TAdStoreSettings settings = Server().Settings();
  settings.User = "senki";
  TAdStore store(settings);
  TScriptedDraws draws;
  TAdRotation rotation(store, FView, ReadFallbackAds(), FClock.Function(), draws.Function());
  // Preset so the test can check that offline turns leave it untouched.
  FView.AboutLines[TAboutLine::Email] = false;
  for (int c : {1, 8, 8, 3}) {
    draws.Add(static_cast<int>(ReadFallbackAds().size()), {c});
    rotation.Rotate();
    EXPECT_EQ(FView.Banner, Fallback(c));
  }
  // Offline turns leave the ad box and the about lines as they were.
  EXPECT_FALSE(FView.AdBoxVisible.has_value());
  EXPECT_EQ(FView.AboutLines, (std::map<TAboutLine, bool>{{TAboutLine::Email, false}}));
  EXPECT_TRUE(draws.Done());
}

TEST_F(AdRotationOffline, AStoppedServerGivesTheBuiltInAdsUntilItIsBack) {
  ASSERT_NO_THROW(ReplaceAds(Server(), {{.Azon = 1}}));
  TScriptedDraws draws;
  TAdRotation rotation(FStore, FView, ReadFallbackAds(), FClock.Function(), draws.Function());
  // Online there is one match, so the draw count is 1. Stopped, the count becomes the size of the
  // built-in list.
  draws.Add(1, {1});
  rotation.Rotate();
  EXPECT_EQ(FView.BannerAzon(), 1);

  Server().Stop();
  draws.Add(static_cast<int>(ReadFallbackAds().size()), {5});
  rotation.Rotate();
  EXPECT_EQ(FView.Banner, Fallback(5));
  // The popup's next button offline hides the ad box and leaves the popup alone.
  rotation.SelectNextPopup();
  EXPECT_EQ(FView.AdBoxVisible, false);
  EXPECT_TRUE(FView.ReloadedPopups.empty());

  Server().Start();
  draws.Add(1, {1});
  rotation.Rotate();
  EXPECT_EQ(FView.BannerAzon(), 1);
  EXPECT_EQ(FView.AdBoxVisible, true);
  // The offline turn counted nothing, so the two displays come from the two online turns.
  EXPECT_EQ(CountersOf(Server(), 1).Displays, 2);
  EXPECT_TRUE(draws.Done());
}

TEST(AdRotationWithoutAStore, ShowsEveryBuiltInAdInTurn) {
  // Default settings give a store with no server. The rotation is built without a clock or a draw
  // function, and 200 random turns must reach every built-in title.
  TAdStore offline{TAdStoreSettings{}};
  TRecordingView view;
  TAdRotation rotation(offline, view, ReadFallbackAds());
  std::set<QString> titles;
  for (int turn = 0; turn < 200; ++turn) {
    rotation.Rotate();
    titles.insert(view.Banner.Title);
  }
  std::set<QString> expected;
  for (const TFallbackAd& ad : ReadFallbackAds()) expected.insert(ad.Title);
  EXPECT_EQ(titles, expected);
  EXPECT_FALSE(view.AdBoxVisible.has_value());
}

}  // namespace
}  // namespace lyravox

#include "app/ads/ad_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>

#include "app/ad_store_fixture.h"
#include "app/ads/ad_store_error.h"

namespace lyravox {
namespace {

using namespace std::chrono_literals;

// How many connections the server has accepted so far (failed logins included).
qint64 ServerConnections(TMariaDbServer& server) { return server.GlobalStatus("Connections"); }

// A probe that answers as told and counts its calls.
struct TCountingProbe {
  std::shared_ptr<std::atomic<int>> Calls = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<bool>> Online = std::make_shared<std::atomic<bool>>(true);

  std::function<bool()> Function() const {
    return [calls = Calls, online = Online] {
      ++*calls;
      return online->load();
    };
  }
  int Take() const { return Calls->exchange(0); }
};

class AdStoreEnsure : public AdStoreServerTest {
protected:
  void SetUp() override {
    AdStoreServerTest::SetUp();
    ASSERT_NO_THROW(ReplaceAds(Server(), {{.Azon = 1}}));
  }
};

TEST_F(AdStoreEnsure, OpensOnceAndThenAPingOverTheConnectionDecides) {
  const TCountingProbe probe;
  TAdStore store(Server().Settings(), probe.Function());
  EXPECT_FALSE(store.Ready());
  const qint64 connections = ServerConnections(Server());
  const qint64 aborted = Server().GlobalStatus("Aborted_connects");

  // Nothing open yet: the first probe, a second before opening; the final check pings
  // the new connection.
  EXPECT_TRUE(store.Ensure());
  EXPECT_TRUE(store.Ready());
  EXPECT_EQ(probe.Take(), 2);
  EXPECT_EQ(ServerConnections(Server()), connections + 1);

  // All open: the probe is a ping over the connection; nothing is reopened, and the
  // server never sees a connection that does not log in.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(store.Ensure());
    EXPECT_EQ(probe.Take(), 0);
  }
  EXPECT_EQ(ServerConnections(Server()), connections + 1);
  EXPECT_EQ(Server().GlobalStatus("Aborted_connects"), aborted);
}

TEST_F(AdStoreEnsure, OfflineProbesThreeTimesAndNeverConnects) {
  const TCountingProbe probe;
  probe.Online->store(false);
  TAdStore store(Server().Settings(), probe.Function());
  const qint64 before = ServerConnections(Server());
  EXPECT_FALSE(store.Ensure());
  EXPECT_EQ(probe.Take(), 3);
  EXPECT_EQ(ServerConnections(Server()), before);
}

TEST_F(AdStoreEnsure, WithoutAHostOrAfterClosingAnswersAtOnce) {
  const TCountingProbe probe;
  TAdStore unconfigured(TAdStoreSettings{}, probe.Function());
  EXPECT_FALSE(unconfigured.Ensure());

  TAdStore store(Server().Settings(), probe.Function());
  EXPECT_TRUE(store.Ensure());
  probe.Take();
  store.Close();
  EXPECT_FALSE(store.Ready());
  EXPECT_FALSE(store.Ensure());
  EXPECT_EQ(probe.Take(), 0);
  EXPECT_THROW(store.RecordCount(), EAdStoreError);

  // Cancelled, as at the program's end: the same.
  TAdStore cancelled(Server().Settings(), probe.Function());
  cancelled.Cancel();
  EXPECT_FALSE(cancelled.Ensure());
  EXPECT_EQ(probe.Take(), 0);
}

TEST_F(AdStoreEnsure, ARefusedLoginOrAnUnknownHostOnlyClearsTheFlag) {
  TAdStoreSettings wrongPassword = Server().Settings();
  wrongPassword.Password += "x";
  TAdStoreSettings wrongDatabase = Server().Settings();
  wrongDatabase.Database = "mysql";  // a database the user may not use
  TAdStoreSettings unknownHost = Server().Settings();
  unknownHost.Host = "lyravox.invalid";
  for (const TAdStoreSettings& settings : {wrongPassword, wrongDatabase, unknownHost}) {
    SCOPED_TRACE(settings.Host + "/" + settings.Database);
    TAdStore store(settings);
    EXPECT_FALSE(store.Ensure());
    // Tried again each time, still without a word.
    EXPECT_FALSE(store.Ensure());
  }
}

TEST_F(AdStoreEnsure, AStoppedServerClearsTheFlagAndIsUsedAgainOnceBack) {
  TAdStore store(Server().Settings());
  ASSERT_TRUE(store.Ensure());
  Server().Stop();
  EXPECT_FALSE(store.Ensure());
  EXPECT_FALSE(store.Ensure());
  Server().Start();
  ASSERT_TRUE(store.Ensure());
  store.ApplyFilter(QStringLiteral("(TIP = 1)"));
  store.Refresh();
  EXPECT_EQ(store.RecordCount(), 1);
  EXPECT_EQ(store.Content().Text(u"CIM"), QStringLiteral("Hirdetés 1"));
}

TEST_F(AdStoreEnsure, AServerRestartedMeanwhileIsReconnectedInOneEnsure) {
  // The probe sees the machine online; only the connection knows the server restarted.
  TAdStore store(Server().Settings(), [] { return true; });
  ASSERT_TRUE(store.Ensure());
  Server().Stop();
  Server().Start();
  EXPECT_TRUE(store.Ensure());
  store.Refresh();
  EXPECT_EQ(store.RecordCount(), 1);
}

TEST_F(AdStoreEnsure, WithBoxVisibilityShowsTheBoxByTheFlag) {
  const TCountingProbe probe;
  TAdStore store(Server().Settings(), probe.Function());
  for (bool online : {false, true}) {
    probe.Online->store(online);
    std::vector<bool> shown;
    EXPECT_EQ(store.Ensure([&](bool visible) { shown.push_back(visible); }), online);
    EXPECT_EQ(shown, std::vector<bool>{online});
  }
}

class AdStoreDatasets : public AdStoreServerTest {
protected:
  void SetUp() override {
    AdStoreServerTest::SetUp();
    ASSERT_NO_THROW(ReplaceAds(Server(), {{.Azon = 9},
                                          {.Azon = 2},
                                          {.Azon = 7, .Kind = TAdKind::Popup},
                                          {.Azon = 5},
                                          {.Azon = 4, .WithContent = false}}));
    ASSERT_TRUE(FStore.Ensure());
  }

  TAdStore FStore{TMariaDbServer::Shared().Settings()};
};

TEST_F(AdStoreDatasets, TheCursorWalksTheFilteredRowsInKeyOrderAndTheContentFollows) {
  FStore.ApplyFilter(QStringLiteral("(TIP = 1)"));
  ASSERT_EQ(FStore.RecordCount(), 4);
  const struct {
    int Move;
    qint64 Azon;
  } steps[] = {{0, 2}, {1, 4}, {1, 5}, {1, 9}, {1, 9}, {-2, 4}, {-10, 2}, {10, 9}, {-1, 5}};
  for (const auto& step : steps) {
    FStore.MoveBy(step.Move);
    EXPECT_EQ(FStore.Schedule().Integer(u"AZON"), step.Azon);
    // Ad 4 has no content row: its content reads NULL.
    EXPECT_EQ(FStore.Content().Text(u"CIM"),
              step.Azon == 4 ? QString() : QStringLiteral("Hirdetés %1").arg(step.Azon));
  }
  FStore.First();
  EXPECT_EQ(FStore.Schedule().Integer(u"AZON"), 2);

  FStore.ApplyFilter(QStringLiteral("(TIP = 3)"));
  EXPECT_EQ(FStore.RecordCount(), 1);
  EXPECT_EQ(FStore.Content().Text(u"CIM"), QStringLiteral("Hirdetés 7"));
  FStore.ApplyFilter(QStringLiteral("(TIP = 2)"));
  EXPECT_EQ(FStore.RecordCount(), 0);
  EXPECT_TRUE(FStore.Content().Text(u"CIM").isEmpty());
  EXPECT_THROW(FStore.CountDisplay(), EAdStoreError);
}

TEST_F(AdStoreDatasets, RefreshReadsWhatOthersChanged) {
  FStore.ApplyFilter(QStringLiteral("(TIP = 1) and (HATRALEVOKLIKK > 0)"));
  ASSERT_EQ(FStore.RecordCount(), 4);
  TMariaStatement(Server().Admin().Handle(),
                  "UPDATE tbl_Hdetes_sum SET HATRALEVOKLIKK = 0 WHERE AZON = ?")
      .Execute({qint64(5)});
  TMariaStatement(Server().Admin().Handle(), "UPDATE tbl_Hdetes SET CIM = ? WHERE AZON = ?")
      .Execute({QStringLiteral("Új cím"), qint64(2)});
  EXPECT_EQ(FStore.RecordCount(), 4);
  FStore.Refresh();
  EXPECT_EQ(FStore.RecordCount(), 3);
  EXPECT_EQ(FStore.Content().Text(u"CIM"), QStringLiteral("Új cím"));
}

TEST_F(AdStoreDatasets, AFilterItCannotReadIsRefusedAndTheOldOneStays) {
  FStore.ApplyFilter(QStringLiteral("(TIP = 3)"));
  for (const char* text : {"(TIP = 1", "(NINCS = 1)", "(DATKEZD <= 'holnap')", "(KEP = 'x')"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(FStore.ApplyFilter(QString::fromUtf8(text)), EAdStoreError);
    FStore.Refresh();
    EXPECT_EQ(FStore.RecordCount(), 1);
  }
}

TEST_F(AdStoreDatasets, TextsAndPicturesArriveUnchanged) {
  const QString title = QStringLiteral("Rock 'n' roll: \"idézet\" -- '); DROP TABLE tbl_Hdetes; --");
  const QByteArray picture("\xFF\xD8\x00'\"\\\x00\xFF\xD9", 9);
  ASSERT_NO_THROW(ReplaceAds(Server(), {{.Azon = 3,
                                         .Title = title,
                                         .Link = QStringLiteral("https://example.org/?a='1'"),
                                         .Picture = picture}}));
  FStore.Refresh();
  ASSERT_EQ(FStore.RecordCount(), 1);
  const TMariaRecord content = FStore.Content();
  EXPECT_EQ(content.Text(u"CIM"), title);
  EXPECT_EQ(content.Text(u"LINK"), QStringLiteral("https://example.org/?a='1'"));
  EXPECT_EQ(content.Bytes(u"KEP"), picture);
  EXPECT_EQ(content.Text(u"SORB"), QStringLiteral("második"));
  EXPECT_EQ(FStore.Schedule().Integer(u"TIP"), 1);
}

TEST_F(AdStoreDatasets, CountsLandOnTheServerWithoutLosingAnotherProgramsCounts) {
  FStore.ApplyFilter(QStringLiteral("(TIP = 1)"));
  FStore.MoveBy(2);
  ASSERT_EQ(FStore.Schedule().Integer(u"AZON"), 5);
  ASSERT_EQ(FStore.Schedule().Integer(u"MEGJELENITVE"), 0);
  // Another program counts ten displays after this one read the row.
  TMariaStatement(Server().Admin().Handle(),
                  "UPDATE tbl_Hdetes_sum SET MEGJELENITVE = 10 WHERE AZON = 5")
      .Execute();
  FStore.CountDisplay();
  EXPECT_EQ(CountersOf(Server(), 5).Displays, 11);
  EXPECT_EQ(FStore.Schedule().Integer(u"MEGJELENITVE"), 11);

  // A click counts for the ad named, wherever the cursor is.
  FStore.CountClick(7);
  FStore.CountClick(7);
  const TAdCounters popup = CountersOf(Server(), 7);
  EXPECT_EQ(popup.Clicks, 2);
  EXPECT_EQ(popup.ClicksLeft, 98);
  EXPECT_EQ(popup.Displays, 0);
  EXPECT_EQ(FStore.Schedule().Integer(u"AZON"), 5);
  for (qint64 other : {2, 4, 9}) EXPECT_EQ(CountersOf(Server(), other).Displays, 0);

  // An ad no longer in the store has nothing to count: the count is dropped.
  FStore.CountClick(8);
  EXPECT_EQ(FStore.PendingCounts(), 0u);
}

// Counts the store could not take when they were made are kept, and arrive once it can:
// exactly once, also when the server had the count's statement and never finished it.
class AdStoreCounts : public AdStoreServerTest {
protected:
  void SetUp() override {
    AdStoreServerTest::SetUp();
    ASSERT_NO_THROW(ReplaceAds(Server(), {{.Azon = 1}, {.Azon = 8, .Kind = TAdKind::Popup}}));
    ASSERT_TRUE(FStore.Ensure());
    FStore.ApplyFilter(QStringLiteral("(TIP = 1)"));
  }

  TAdStore FStore{TMariaDbServer::Shared().Settings()};
};

TEST_F(AdStoreCounts, ArriveOnceAndOnlyOnceAfterTheStoreFailedThem) {
  std::optional<TLockedAdTables> locked;
  std::optional<TRefusedCounts> refused;
  const struct {
    const char* Trouble;
    std::function<void()> Begin, End;
  } troubles[] = {
      // The count's statement reaches the server and waits there until the client gives
      // up; the server finishes it after the lock is gone.
      {"locked tables", [&] { locked.emplace(Server()); }, [&] { locked.reset(); }},
      // The count's statement waits unread in the server's socket.
      {"frozen server", [&] { Server().Freeze(); }, [&] { Server().Thaw(); }},
      {"stopped server", [&] { Server().Stop(); }, [&] { Server().Start(); }},
      // The server answers each count with a refusal.
      {"refused counts", [&] { refused.emplace(Server()); }, [&] { refused.reset(); }},
  };
  for (const auto& trouble : troubles) {
    SCOPED_TRACE(trouble.Trouble);
    ASSERT_TRUE(FStore.Ensure());
    ASSERT_EQ(FStore.Schedule().Integer(u"AZON"), 1);
    const TAdCounters banner = CountersOf(Server(), 1);
    const TAdCounters popup = CountersOf(Server(), 8);

    trouble.Begin();
    EXPECT_NO_THROW(FStore.CountDisplay());
    EXPECT_NO_THROW(FStore.CountClick(8));
    trouble.End();
    EXPECT_EQ(CountersOf(Server(), 1).Displays, banner.Displays);
    EXPECT_EQ(CountersOf(Server(), 8).Clicks, popup.Clicks);

    ASSERT_TRUE(FStore.Ensure());
    EXPECT_TRUE(FStore.Ensure());
    EXPECT_EQ(CountersOf(Server(), 1).Displays, banner.Displays + 1);
    const TAdCounters clicked = CountersOf(Server(), 8);
    EXPECT_EQ(clicked.Clicks, popup.Clicks + 1);
    EXPECT_EQ(clicked.ClicksLeft, popup.ClicksLeft - 1);
    EXPECT_EQ(clicked.Displays, popup.Displays);
  }
}

}  // namespace
}  // namespace lyravox

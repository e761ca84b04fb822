#pragma once

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QString>

#include <mysql.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "app/ads/ad_rotation.h"
#include "app/ads/maria_statement.h"
#include "app/ads/schedule_filter.h"
#include "app/event_loop.h"
#include "app/mariadb_server.h"
#include "app/qt_application.h"

namespace lyravox {

// The tests' "now": a Wednesday morning, so that each weekday column can be shown wrong.
inline QDateTime TestNow() { return QDateTime(QDate(2030, 6, 12), QTime(10, 30, 15)); }

// A clock the test moves, read by a rotation that may run on the ads' worker thread.
class TTestClock {
public:
  explicit TTestClock(const QDateTime& start = TestNow())
      : FNow(std::make_shared<TShared>()) {
    Set(start);
  }
  void Set(const QDateTime& now) {
    const std::lock_guard<std::mutex> guard(FNow->Lock);
    FNow->Time = now;
  }
  void Advance(qint64 seconds) { Set(Now().addSecs(seconds)); }
  QDateTime Now() const {
    const std::lock_guard<std::mutex> guard(FNow->Lock);
    return FNow->Time;
  }
  TAdClock Function() const {
    return [now = FNow] {
      const std::lock_guard<std::mutex> guard(now->Lock);
      return now->Time;
    };
  }

private:
  struct TShared {
    std::mutex Lock;
    QDateTime Time;
  };
  std::shared_ptr<TShared> FNow;
};

// A small picture in a format Qt writes: "JPEG", "PNG".
inline QByteArray EncodedPicture(const char* format) {
  QImage image(40, 60, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// One ad as a test writes it into the store: by default a banner that runs now, all
// day, every day, with clicks left.
struct TTestAd {
  qint64 Azon = 0;
  TAdKind Kind = TAdKind::Banner;
  QDate First = TestNow().date().addDays(-30);
  QDate Last = TestNow().date().addDays(30);
  std::chrono::seconds DayStart{0};
  std::chrono::seconds DayEnd{23 * 3600 + 59 * 60 + 59};
  // Sunday first, in the schedule's column order.
  std::array<bool, 7> Days = {true, true, true, true, true, true, true};
  qint64 ClicksLeft = 100;
  qint64 Displays = 0;
  bool WithContent = true;
  QString Title{};  // empty: "Hirdetés <Azon>"
  QString Link{};
  QByteArray Picture{};
  TMariaValue AboutAddress = qint64(0);
  TMariaValue AboutTelephone = qint64(0);
  TMariaValue AboutEmail = qint64(0);

  QString TitleText() const {
    return Title.isEmpty() ? QStringLiteral("Hirdetés %1").arg(Azon) : Title;
  }
};

// An ad that runs today, all day, every day, for tests of the program, which reads the
// real clock.
inline TTestAd RunningToday(qint64 azon, TAdKind kind) {
  TTestAd ad;
  ad.Azon = azon;
  ad.Kind = kind;
  ad.First = QDate::currentDate().addDays(-1);
  ad.Last = QDate::currentDate().addDays(1);
  ad.Link = QStringLiteral("https://hirdeto.example.org/ad/%1").arg(azon);
  ad.Picture = EncodedPicture("JPEG");
  return ad;
}

struct TAdCounters {
  qint64 Displays = 0;
  qint64 Clicks = 0;
  qint64 ClicksLeft = 0;
};

// Empties both tables and writes ads, every value through a prepared statement.
inline void ReplaceAds(TMariaDbServer& server, const std::vector<TTestAd>& ads) {
  MYSQL* handle = server.Admin().Handle();
  TMariaStatement(handle, "DELETE FROM tbl_Hdetes").Execute();
  TMariaStatement(handle, "DELETE FROM tbl_Hdetes_sum").Execute();
  TMariaStatement schedule(handle,
                           "INSERT INTO tbl_Hdetes_sum (AZON, DATKEZD, DATVEG, NAPIMEGJKEZDTIME, "
                           "NAPIMEGJVEGETIME, TIP, VASARNAP, HETFO, KEDD, SZERDA, CSUTORTOK, "
                           "PENTEK, SZOMBAT, HATRALEVOKLIKK, MEGJELENITVE, KLIKKELVE) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
  TMariaStatement content(handle,
                          "INSERT INTO tbl_Hdetes (AZON, CIM, SORA, SORB, SORC, LINK, KEP, "
                          "AMEGJELEN, BMEGJELEN, CMEGJELEN) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (const TTestAd& ad : ads) {
    std::vector<TMariaValue> values = {ad.Azon, ad.First, ad.Last, ad.DayStart, ad.DayEnd,
                                       qint64(static_cast<int>(ad.Kind))};
    for (bool day : ad.Days) values.push_back(qint64(day));
    values.push_back(ad.ClicksLeft);
    values.push_back(ad.Displays);
    schedule.Execute(values);
    if (ad.WithContent) {
      content.Execute({ad.Azon, ad.TitleText(), QStringLiteral("első"), QStringLiteral("második"),
                       QStringLiteral("harmadik"), ad.Link, ad.Picture, ad.AboutAddress,
                       ad.AboutTelephone, ad.AboutEmail});
    }
  }
}

inline TAdCounters CountersOf(TMariaDbServer& server, qint64 azon) {
  const std::vector<TMariaRecord> rows =
      TMariaStatement(server.Admin().Handle(),
                      "SELECT MEGJELENITVE, KLIKKELVE, HATRALEVOKLIKK FROM tbl_Hdetes_sum "
                      "WHERE AZON = ?")
          .Execute({azon});
  EXPECT_EQ(rows.size(), 1u) << "no ad " << azon;
  if (rows.empty()) return {};
  return {rows[0].Integer(u"MEGJELENITVE"), rows[0].Integer(u"KLIKKELVE"),
          rows[0].Integer(u"HATRALEVOKLIKK")};
}

// The counters of every ad, by AZON.
inline std::map<qint64, TAdCounters> AllCounters(TMariaDbServer& server) {
  std::map<qint64, TAdCounters> counters;
  for (const TMariaRecord& row :
       TMariaStatement(server.Admin().Handle(),
                       "SELECT AZON, MEGJELENITVE, KLIKKELVE, HATRALEVOKLIKK FROM tbl_Hdetes_sum")
           .Execute())
    counters[row.Integer(u"AZON")] = {row.Integer(u"MEGJELENITVE"), row.Integer(u"KLIKKELVE"),
                                      row.Integer(u"HATRALEVOKLIKK")};
  return counters;
}

// Serves the window's events until the counters of ad azon are as wanted, reading them
// from the server every 100 ms; answers whether they came to be.
inline bool RunEventsUntilCounted(TMariaDbServer& server, qint64 azon,
                                  const std::function<bool(const TAdCounters&)>& wanted,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
  QElapsedTimer sinceRead;
  return RunEventsUntil(
      [&] {
        if (sinceRead.isValid() && sinceRead.elapsed() < 100) return false;
        sinceRead.start();
        return wanted(CountersOf(server, azon));
      },
      timeout);
}

// A state root puts the server in for as long as this object lives: begin sets it, end
// undoes it, each run over the root connection.
class TServerStateWhileAlive {
public:
  TServerStateWhileAlive(TMariaDbServer& server, const char* begin, const char* end)
      : FServer(server), FEnd(end) {
    Run(begin);
  }
  ~TServerStateWhileAlive() { Run(FEnd); }
  TServerStateWhileAlive(const TServerStateWhileAlive&) = delete;
  TServerStateWhileAlive& operator=(const TServerStateWhileAlive&) = delete;

private:
  void Run(const char* sql) {
    MYSQL* handle = FServer.Admin().Handle();
    EXPECT_EQ(mysql_query(handle, sql), 0) << mysql_error(handle);
  }
  TMariaDbServer& FServer;
  const char* FEnd;
};

// Another client holds both ad tables locked for writing: every read and count of the ad
// store waits on it, while the server answers everything else at once.
struct TLockedAdTables : TServerStateWhileAlive {
  explicit TLockedAdTables(TMariaDbServer& server)
      : TServerStateWhileAlive(server, "LOCK TABLES tbl_Hdetes_sum WRITE, tbl_Hdetes WRITE",
                               "UNLOCK TABLES") {}
};

// The store refuses every count of displays and clicks: the connection and the reading
// stay fine, and each count is answered with the server's refusal.
struct TRefusedCounts : TServerStateWhileAlive {
  explicit TRefusedCounts(TMariaDbServer& server)
      : TServerStateWhileAlive(server,
                               "CREATE TRIGGER refuse_counts BEFORE UPDATE ON tbl_Hdetes_sum "
                               "FOR EACH ROW SIGNAL SQLSTATE '45000' "
                               "SET MESSAGE_TEXT = 'counting refused'",
                               "DROP TRIGGER IF EXISTS refuse_counts") {}
};


// Cases that use the shared server: it runs (a case before may have stopped it) and
// holds exactly the ads the case writes.
class AdStoreServerTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_NO_THROW(FServer = &TMariaDbServer::Shared());
    ASSERT_NO_THROW(FServer->Start());
  }

  TMariaDbServer& Server() { return *FServer; }

private:
  TMariaDbServer* FServer = nullptr;
};

}  // namespace lyravox

// The ads' soak run (scripts/soak-ads): the lexicon program, built and shown as main()
// builds it, runs for a while against a private MariaDB server that another thread
// stops, freezes (SIGSTOP), locks and restarts at random, while a simulated user clicks
// the banner and the popup. Only the program's clock differs: it runs four times as fast,
// so that the popup comes every 45 seconds. Afterwards it checks what a user and an advertiser would:
//   - the window's thread never went more than 200 ms without serving its events;
//   - no error box came up;
//   - the banner never stood blank for longer than one turn;
//   - the store's counters grew by exactly the displays the program showed and the
//     clicks the user made: none lost, none counted twice.
// It prints its figures and exits non-zero when a check fails.
//
//   ads_soak [--minutes N] [--seed N] [--out DIRECTORY]

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QImage>
#include <QTimer>
#include <QTranslator>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/ad_store_fixture.h"
#include "app/ads/popup_window.h"
#include "app/ads/window_ad_view.h"
#include "app/mouse_click.h"
#include "app/startup/lexicon_program.h"
#include "app/window/ad_box.h"
#include "app/window/main_window.h"
#include "app/window_watch.h"
#include "engine/platform/os/recording_opener.h"

namespace lyravox {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

struct TOptions {
  int Minutes = 10;
  unsigned Seed = std::random_device{}();
  QString Out = QDir::currentPath();
};

TOptions ReadOptions(const QStringList& arguments) {
  TOptions options;
  for (int i = 1; i + 1 < arguments.size(); i += 2) {
    if (arguments[i] == QStringLiteral("--minutes")) options.Minutes = arguments[i + 1].toInt();
    if (arguments[i] == QStringLiteral("--seed")) options.Seed = arguments[i + 1].toUInt();
    if (arguments[i] == QStringLiteral("--out")) options.Out = arguments[i + 1];
  }
  return options;
}

// Per ad: the displays and clicks made, as the program logged them and the user did them.
using TPerAd = std::map<qint64, qint64>;

// Reads the ads' log as the program writes it, from any thread, and keeps it in a file.
class TAdsLogReader {
public:
  static TAdsLogReader& Instance() {
    static TAdsLogReader reader;
    return reader;
  }

  void Open(const QString& path) {
    FFile = std::fopen(path.toLocal8Bit().constData(), "w");
    FStart = TClock::now();
    qInstallMessageHandler(&TAdsLogReader::Handle);
  }

  TPerAd Displays() {
    const std::lock_guard<std::mutex> guard(FLock);
    return FDisplays;
  }
  // Counts the program reports as arrived at the store (or sent with the commit's answer
  // lost), and all counts it made, displays and clicks.
  qint64 CountsSent() {
    const std::lock_guard<std::mutex> guard(FLock);
    return FSent;
  }
  void Note(const QString& line) { Write(line); }

private:
  static void Handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
    Instance().Take(QString::fromUtf8(context.category ? context.category : "") + QStringLiteral(": ") + message);
  }

  void Take(const QString& line) {
    Write(line);
    const QStringList words = line.split(u' ');
    const std::lock_guard<std::mutex> guard(FLock);
    // "lyravox.ads: banner ad 3", "lyravox.ads: popup ad 12"
    if (words.size() == 4 && (words[1] == QStringLiteral("banner") || words[1] == QStringLiteral("popup")) &&
        words[2] == QStringLiteral("ad"))
      ++FDisplays[words[3].toLongLong()];
    if (line.endsWith(QStringLiteral(" counted")) || line.endsWith(QStringLiteral("its commit unanswered")))
      ++FSent;
  }

  void Write(const QString& line) {
    const std::lock_guard<std::mutex> guard(FLock);
    if (FFile == nullptr) return;
    const double seconds = std::chrono::duration<double>(TClock::now() - FStart).count();
    std::fprintf(FFile, "%8.3f %s\n", seconds, line.toUtf8().constData());
    std::fflush(FFile);
  }

  std::mutex FLock;
  std::FILE* FFile = nullptr;
  TClock::time_point FStart;
  TPerAd FDisplays;
  qint64 FSent = 0;
};

// What happens to the server, at random, on a thread of its own until told to calm
// down; the server is running, thawed and unlocked when Calm returns. The thread lives on
// until the end: a server it restarted is its child, which the kernel kills when the
// thread ends.
class TServerChaos {
public:
  TServerChaos(TMariaDbServer& server, unsigned seed) : FServer(server), FRandom(seed) {
    FThread = std::thread([this] { Run(); });
  }
  ~TServerChaos() {
    Calm();
    {
      const std::lock_guard<std::mutex> guard(FLock);
      FEnding = true;
    }
    FWake.notify_all();
    FThread.join();
  }

  void Calm() {
    std::unique_lock<std::mutex> guard(FLock);
    FCalm = true;
    FWake.notify_all();
    FWake.wait(guard, [this] { return FCalmed; });
  }

  std::map<std::string, int> Actions() {
    const std::lock_guard<std::mutex> guard(FLock);
    return FActions;
  }

private:
  // Sleeps for a random time within [from, to] seconds; false once told to calm down.
  bool Pause(int from, int to) {
    const auto seconds = std::chrono::milliseconds(
        std::uniform_int_distribution<int>(from * 1000, to * 1000)(FRandom));
    std::unique_lock<std::mutex> guard(FLock);
    return !FWake.wait_for(guard, seconds, [this] { return FCalm; });
  }

  void Count(const char* action) {
    const std::lock_guard<std::mutex> guard(FLock);
    ++FActions[action];
  }

  void Run() {
    Act();
    std::unique_lock<std::mutex> guard(FLock);
    FCalmed = true;
    FWake.notify_all();
    FWake.wait(guard, [this] { return FEnding; });
  }

  void Act() {
    TAdsLogReader& log = TAdsLogReader::Instance();
    while (Pause(5, 25)) {
      const int action = std::uniform_int_distribution<int>(0, 3)(FRandom);
      switch (action) {
        case 0:
          log.Note(QStringLiteral("chaos: server stopped"));
          FServer.Stop();
          Pause(2, 20);
          FServer.Start();
          log.Note(QStringLiteral("chaos: server started"));
          Count("stop");
          break;
        case 1:
          log.Note(QStringLiteral("chaos: server frozen"));
          FServer.Freeze();
          Pause(1, 20);
          FServer.Thaw();
          log.Note(QStringLiteral("chaos: server thawed"));
          Count("freeze");
          break;
        case 2: {
          log.Note(QStringLiteral("chaos: ad tables locked"));
          const TLockedAdTables locked(FServer);
          Pause(1, 20);
          log.Note(QStringLiteral("chaos: ad tables unlocked"));
          Count("lock");
          break;
        }
        default:
          log.Note(QStringLiteral("chaos: server restarted"));
          FServer.Stop();
          FServer.Start();
          Count("restart");
          break;
      }
    }
  }

  TMariaDbServer& FServer;
  std::mt19937 FRandom;
  std::mutex FLock;
  std::condition_variable FWake;
  bool FCalm = false;
  bool FCalmed = false;
  bool FEnding = false;
  std::map<std::string, int> FActions;
  std::thread FThread;
};

// Pictures of the program's windows, taken on the window's thread and written after the
// run, so that writing them does not stall the window that is being watched.
class TScreenshots {
public:
  void Take(const QString& name, QWidget& window) {
    TAdsLogReader::Instance().Note(QStringLiteral("soak: screenshot ") + name);
    FShots.emplace_back(name, window.grab().toImage());
  }
  void Save(const QString& directory) const {
    for (const auto& [name, image] : FShots) image.save(directory + u'/' + name + QStringLiteral(".png"));
  }

private:
  std::vector<std::pair<QString, QImage>> FShots;
};

int Soak(QApplication& application, const TOptions& options) {
  std::printf("soak: %d minutes, seed %u, output in %s\n", options.Minutes, options.Seed,
              options.Out.toLocal8Bit().constData());
  TAdsLogReader& log = TAdsLogReader::Instance();
  log.Open(options.Out + QStringLiteral("/soak-ads.log"));
  QLoggingCategory::setFilterRules(QStringLiteral("lyravox.ads.debug=true"));

  TMariaDbServer& server = TMariaDbServer::Shared();
  const std::map<qint64, TAdCounters> before = AllCounters(server);
  const qint64 abortedBefore = server.GlobalStatus("Aborted_connects");
  const RecordingOpener opener;

  // The program's clock runs four times as fast, so that a popup comes every 45 seconds
  // instead of every three minutes and the user has more popup ads to click.
  const auto started = TClock::now();
  const QDateTime startedAt = QDateTime::currentDateTime();
  const TAdClock fourTimesAsFast = [started, startedAt] {
    return startedAt.addMSecs(
        4 * std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - started).count());
  };
  MainWindow window;
  TLexiconProgram program(window, server.Settings(), {.Clock = fourTimesAsFast});
  const TWindowWatch watch(window);
  std::mt19937 random(options.Seed);
  const auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };

  // The user: each second, a look at the windows and maybe a click.
  TPerAd clicks;
  QElapsedTimer hiddenSince;
  qint64 hiddenMilliseconds = 0;
  PopupWindow& popup = program.Popup();
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (!window.AdBoxVisible() && !hiddenSince.isValid()) hiddenSince.start();
    if (window.AdBoxVisible() && hiddenSince.isValid()) {
      hiddenMilliseconds += hiddenSince.elapsed();
      hiddenSince.invalidate();
    }
    if (popup.isVisible()) {
      const qint64 azon = program.AdView().ShownPopupAd().Azon;
      if (chance(0.15) && azon != 0) {
        Click(chance(0.5) ? *popup.Picture() : *popup.LinkLine());
        ++clicks[azon];
      } else if (chance(0.08)) {
        Click(*popup.NextButton());
      } else if (chance(0.03)) {
        popup.close();
      }
    } else if (chance(0.05)) {
      Click(*window.Ads()->TitleLine());
    }
  });

  const auto start = TClock::now();
  const auto soakEnd = start + std::chrono::minutes(options.Minutes);
  std::optional<TServerChaos> chaos;
  bool calm = false;
  QTimer clock;
  QObject::connect(&clock, &QTimer::timeout, [&] {
    const auto now = TClock::now();
    if (!calm && now >= soakEnd) {
      // The server is left running; the counts kept meanwhile arrive, then the user
      // ends the program.
      calm = true;
      chaos->Calm();
      log.Note(QStringLiteral("soak: chaos over"));
      if (popup.isVisible()) popup.close();
      user.stop();
    }
    qint64 made = 0;
    for (const auto& [azon, count] : log.Displays()) made += count;
    for (const auto& [azon, count] : clicks) made += count;
    if (calm && (log.CountsSent() >= made || now >= soakEnd + 3min)) {
      clock.stop();
      QTimer answer;
      QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
          box->button(QMessageBox::Yes)->click();
      });
      answer.start(20);
      window.close();
    }
  });

  // The screen a few seconds in, every minute after, and with each popup.
  TScreenshots screenshots;
  int minute = 0;
  QTimer::singleShot(3s, [&] { screenshots.Take(QStringLiteral("start"), window); });
  QTimer everyMinute;
  QObject::connect(&everyMinute, &QTimer::timeout, [&] {
    screenshots.Take(QStringLiteral("minute-%1").arg(++minute, 2, 10, QChar(u'0')), window);
  });
  everyMinute.start(1min);
  int popups = 0;
  QObject::connect(&popup, &PopupWindow::Shown, [&] {
    QTimer::singleShot(500, &popup, [&] { screenshots.Take(QStringLiteral("popup-%1").arg(++popups), popup); });
  });

  window.show();
  user.start(1000);
  clock.start(500);
  chaos.emplace(server, options.Seed);
  application.exec();
  screenshots.Save(options.Out);

  // The figures.
  const std::map<std::string, int> actions = chaos->Actions();
  const std::map<qint64, TAdCounters> after = AllCounters(server);
  const qint64 aborted = server.GlobalStatus("Aborted_connects") - abortedBefore;
  chaos.reset();
  const TPerAd displays = log.Displays();
  bool countsMatch = true;
  qint64 displaysMade = 0, clicksMade = 0, displaysCounted = 0, clicksCounted = 0;
  std::printf("\n%6s %10s %10s %10s %10s\n", "ad", "displays", "counted", "clicks", "counted");
  for (const auto& [azon, counters] : after) {
    const TAdCounters& was = before.at(azon);
    const qint64 shown = displays.count(azon) ? displays.at(azon) : 0;
    const qint64 clicked = clicks.count(azon) ? clicks.at(azon) : 0;
    const qint64 shownCounted = counters.Displays - was.Displays;
    const qint64 clickedCounted = counters.Clicks - was.Clicks;
    const bool clicksLeftMatch = was.ClicksLeft - counters.ClicksLeft == clickedCounted;
    countsMatch = countsMatch && shown == shownCounted && clicked == clickedCounted && clicksLeftMatch;
    displaysMade += shown;
    clicksMade += clicked;
    displaysCounted += shownCounted;
    clicksCounted += clickedCounted;
    std::printf("%6lld %10lld %10lld %10lld %10lld%s\n", static_cast<long long>(azon),
                static_cast<long long>(shown), static_cast<long long>(shownCounted),
                static_cast<long long>(clicked), static_cast<long long>(clickedCounted),
                clicksLeftMatch ? "" : "  (clicks left differ)");
  }
  std::printf("%6s %10lld %10lld %10lld %10lld\n\n", "all", static_cast<long long>(displaysMade),
              static_cast<long long>(displaysCounted), static_cast<long long>(clicksMade),
              static_cast<long long>(clicksCounted));

  const TClock::duration ran = TClock::now() - start;
  std::printf("ran %.0f s; done to the server:", std::chrono::duration<double>(ran).count());
  for (const auto& [action, count] : actions) std::printf(" %s %d,", action.c_str(), count);
  std::printf("\n");
  const bool calmWindow = watch.LongestStall() <= kLongestAllowedStall;
  const bool noBox = watch.ErrorBoxes().isEmpty();
  const bool bannerShown = watch.LongestBlankBanner() <= 14s;
  std::printf("longest stall of the window's thread: %lld ms (at most %lld); over 50 ms:",
              static_cast<long long>(watch.LongestStall().count()),
              static_cast<long long>(kLongestAllowedStall.count()));
  for (const auto& [at, stall] : watch.Stalls())
    std::printf(" %lld ms at %.1f s,", static_cast<long long>(stall.count()), at.count() / 1000.0);
  std::printf("\n");
  std::printf("error boxes: %lld\n", static_cast<long long>(watch.ErrorBoxes().size()));
  for (const QString& box : watch.ErrorBoxes()) std::printf("  %s\n", box.toUtf8().constData());
  std::printf("longest blank banner: %lld ms (at most one turn, 14000)\n",
              static_cast<long long>(watch.LongestBlankBanner().count()));
  std::printf("ad box hidden (the popup's next ad offline): %lld ms in all\n",
              static_cast<long long>(hiddenMilliseconds));
  std::printf("links opened: %zu\n", opener.WaitForTargets(0).size());
  std::printf("aborted connects at the server: %lld\n",
              static_cast<long long>(aborted));
  const bool passed = calmWindow && noBox && bannerShown && countsMatch;
  std::printf("%s\n", passed ? "soak passed" : "soak FAILED");
  return passed ? 0 : 1;
}

}  // namespace
}  // namespace lyravox

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QTranslator qtTexts;
  if (qtTexts.load(QStringLiteral("qtbase_hu"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTexts);
  return lyravox::Soak(application, lyravox::ReadOptions(application.arguments()));
}

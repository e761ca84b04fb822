#pragma once

#include <QMainWindow>
#include <QTimer>

#include <functional>

#include "app/window/about_texts.h"

class QLabel;
class QMenu;
class QTabWidget;

namespace lyravox {

class AboutPage;
class AdBox;
class LexiconGrid;
class SearchPage;

// The lexicon's main window: the ad box on top, the three pages below it, the menu
// that switches pages and ends the program, and a status bar with hints and a clock.
// It holds no data of its own; the ad rotation fills the ad box and the lexicon query
// the grid and the hit counter.
class MainWindow : public QMainWindow {
  Q_OBJECT

public:
  enum class Page { Lexicon, Search, About };
  // The about page's lines that the ads show or hide.
  enum class AboutLine { Address, Telephone, Email };

  explicit MainWindow(QWidget* parent = nullptr);

  // Empty texts empty the banner.
  void SetBanner(const QString& title, const QString& text, const QString& link);
  void SetAdBoxVisible(bool visible);
  // The box's own setting, also while the window itself is hidden.
  bool AdBoxVisible() const;
  void SetAboutLineVisible(AboutLine line, bool visible);

  void ShowPage(Page page);
  // Status-bar panel 0, where hints appear.
  void SetStatusText(const QString& text);

  // Runs once, when the user has confirmed the exit and before the window closes: the
  // place to close what the program holds open.
  void SetExitHandler(std::function<void()> handler);
  // Ends the program without asking, for an end the user did not choose in this window:
  // a failed start-up, or the system or a terminal telling the program to end. The exit
  // handler runs first unless a confirmed exit ran it already; then the window closes,
  // every event loop returns (an open message box's too) and the application's exec()
  // answers exitCode.
  void End(int exitCode);

  AdBox* Ads() const { return FAdBox; }
  QTabWidget* Pages() const { return FPages; }
  LexiconGrid* Grid() const { return FGrid; }
  SearchPage* Search() const { return FSearch; }
  AboutPage* About() const { return FAbout; }
  QMenu* OptionsMenu() const { return FOptions; }
  QLabel* HintPanel() const { return FHintPanel; }
  QLabel* ClockPanel() const { return FClockPanel; }
  const QTimer& Clock() const { return FClock; }

protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void BuildMenu();
  void BuildStatusBar();
  void ShowTime();
  void ExitByMenu();
  bool AskToExit();
  // From here on the window closes without asking again.
  void RunExitHandler();

  AboutTexts FAboutTexts;
  AdBox* FAdBox = nullptr;
  QTabWidget* FPages = nullptr;
  LexiconGrid* FGrid = nullptr;
  SearchPage* FSearch = nullptr;
  AboutPage* FAbout = nullptr;
  QMenu* FOptions = nullptr;
  QLabel* FHintPanel = nullptr;
  QLabel* FClockPanel = nullptr;
  QTimer FClock;
  std::function<void()> FExitHandler;
  bool FAskingExit = false;
  bool FExitConfirmed = false;
};

}  // namespace lyravox

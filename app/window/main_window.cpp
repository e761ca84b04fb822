/*
 * Builds a fixed-size window from hard-coded geometry, wires the ad box, tab pages, menu and a
 * one-second clock, and sends every status tip to its own hint panel. Two flags order the ending.
 * FAskingExit holds off closes while the yes/no question is open. FExitConfirmed is set when the
 * exit handler runs; it lets the following close pass without asking and keeps End from running
 * the handler again.
 */
#include "app/window/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

#include "app/window/about_page.h"
#include "app/window/ad_box.h"
#include "app/window/centre_on_screen.h"
#include "app/window/clock_text.h"
#include "app/window/hint.h"
#include "app/window/lexicon_grid.h"
#include "app/window/open_link.h"
#include "app/window/search_page.h"
#include "app/window/window_font.h"

namespace lyravox {

namespace {

// The client area the window was designed for: everything below the menu bar,
// status bar included.
constexpr int kClientWidth = 702;
constexpr int kClientHeight = 663;
constexpr int kStatusBarHeight = 19;

const QString& ExitStatusText() {
  // Built on the first call and shared by the menu exit and the window close, so both show the
  // same question.
  static const QString text = QStringLiteral("Program használatásan befejezése ?");
  return text;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), FAboutTexts(ReadAboutTexts()) {
  // The leading blank is part of the caption users know.
  setWindowTitle(QStringLiteral(" Lyravox:"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // This is set before any child exists, because SearchPage copies its inherited font into its
  // bold fonts while it is constructed.
  setFont(DefaultWindowFont());

  auto* client = new QWidget(this);
  setCentralWidget(client);

  FAdBox = new AdBox(client);
  FAdBox->setGeometry(8, 8, 674, 97);
  // The link is read at click time, so a banner changed later opens its current link.
  connect(FAdBox, &AdBox::LineClicked, this, [this] { OpenWebLink(FAdBox->Link()); });
  connect(FAdBox, &AdBox::BoxClicked, this,
          [this] { OpenWebLink(FAboutTexts.value(QStringLiteral("home_page"))); });

  FPages = new QTabWidget(client);
  FPages->setGeometry(8, 120, 681, 514);
  auto* lexicon = new QWidget(FPages);
  auto* lexiconLayout = new QVBoxLayout(lexicon);
  lexiconLayout->setContentsMargins(0, 0, 0, 0);
  FGrid = new LexiconGrid(lexicon);
  lexiconLayout->addWidget(FGrid);
  FSearch = new SearchPage(FPages);
  FAbout = new AboutPage(FAboutTexts, FPages);
  // Tabs are added in the order of the Page enum because ShowPage uses the enum value as the tab
  // index.
  FPages->addTab(lexicon, QStringLiteral("Lexikon"));
  FPages->addTab(FSearch, QStringLiteral("Keresés"));
  FPages->addTab(FAbout, QStringLiteral("Bemutatkozás"));

  BuildMenu();
  BuildStatusBar();

  // The menu bar's height is added to the designed client area, which starts below it.
  setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  CentreOnScreen(*this);

  connect(&FClock, &QTimer::timeout, this, &MainWindow::ShowTime);
  // ShowTime first runs a second after start, so the clock panel is empty until then.
  FClock.start(1000);
}

void MainWindow::BuildMenu() {
  FOptions = menuBar()->addMenu(QStringLiteral("Lehetőségek"));
  SetHint(*FOptions->menuAction(), QStringLiteral("Kérem válasszon !"));
  const struct {
    QString Caption;
    QString Hint;
    Page Target;
  } pages[] = {
      {QStringLiteral("Lexikon"), QStringLiteral("Adatok megtekintése !"), Page::Lexicon},
      {QStringLiteral("Keresés"), QStringLiteral("Adatok keresése !"), Page::Search},
      {QStringLiteral("Bemutatkozás"), QStringLiteral("Névjegy !"), Page::About},
  };
  for (const auto& page : pages) {
    QAction* item = FOptions->addAction(page.Caption);
    SetHint(*item, page.Hint);
    // Captured by value because pages is a local array that is gone by the time the item is
    // triggered.
    const Page target = page.Target;
    connect(item, &QAction::triggered, this, [this, target] { ShowPage(target); });
  }
  FOptions->addSeparator();
  QAction* exit = FOptions->addAction(QStringLiteral("Kilépés"));
  SetHint(*exit, QStringLiteral("Program hasznáéatának befejezése !"));
  connect(exit, &QAction::triggered, this, &MainWindow::ExitByMenu);
}

void MainWindow::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setFixedHeight(kStatusBarHeight);
  bar->setSizeGripEnabled(false);
  FHintPanel = new QLabel(bar);
  FHintPanel->setTextFormat(Qt::PlainText);
  FHintPanel->setFixedWidth(500);
  FClockPanel = new QLabel(bar);
  FClockPanel->setFixedWidth(200);
  FClockPanel->setAlignment(Qt::AlignCenter);
  bar->addWidget(FHintPanel);
  bar->addWidget(FClockPanel);
}

void MainWindow::SetBanner(const QString& title, const QString& text, const QString& link) {
  FAdBox->SetBanner(title, text, link);
}

void MainWindow::SetAdBoxVisible(bool visible) {
  FAdBox->setVisible(visible);
}

bool MainWindow::AdBoxVisible() const {
  return !FAdBox->isHidden();
}

void MainWindow::SetAboutLineVisible(AboutLine line, bool visible) {
  const AboutPage::Line lines[] = {AboutPage::Line::Address, AboutPage::Line::Telephone,
                                   AboutPage::Line::Email};
  // The AboutLine value indexes this array, so both enums must list Address, Telephone and Email
  // in the same order.
  FAbout->LineLabel(lines[static_cast<int>(line)])->setVisible(visible);
}

void MainWindow::ShowPage(Page page) {
  FPages->setCurrentIndex(static_cast<int>(page));
}

void MainWindow::SetStatusText(const QString& text) {
  FHintPanel->setText(text);
}

void MainWindow::SetExitHandler(std::function<void()> handler) {
  FExitHandler = std::move(handler);
}

void MainWindow::ShowTime() {
  FClockPanel->setText(ClockText(QDateTime::currentDateTime(), QLocale::system()));
}

bool MainWindow::event(QEvent* event) {
  // Hints go to panel 0. The status bar's own message line would cover both panels,
  // the clock included.
  if (event->type() == QEvent::StatusTip) {
    SetStatusText(static_cast<QStatusTipEvent*>(event)->tip());
    // Returning true keeps QMainWindow from showing the tip in its own status bar message.
    return true;
  }
  return QMainWindow::event(event);
}

bool MainWindow::AskToExit() {
  // The flag stays set for as long as the modal question runs its own event loop, during which
  // closeEvent may arrive.
  FAskingExit = true;
  const QMessageBox::StandardButton answer = QMessageBox::question(
      this, QStringLiteral("Figyelem:"),
      QStringLiteral("Biztosan be kívánja fejezni a program használatát ?"),
      QMessageBox::Yes | QMessageBox::No);
  FAskingExit = false;
  return answer == QMessageBox::Yes;
}

void MainWindow::RunExitHandler() {
  FExitConfirmed = true;
  if (FExitHandler) FExitHandler();
}

void MainWindow::End(int exitCode) {
  // RunExitHandler sets FExitConfirmed, so the close() that follows is accepted without asking.
  if (!FExitConfirmed) RunExitHandler();
  close();
  QCoreApplication::exit(exitCode);
}

void MainWindow::ExitByMenu() {
  SetStatusText(ExitStatusText());
  const bool confirmed = AskToExit();
  // On Yes the handler runs first, so the close below finds FExitConfirmed set and is not asked
  // about again.
  if (confirmed) RunExitHandler();
  // The text is cleared on both answers, unlike in closeEvent, which leaves the question showing
  // after No.
  SetStatusText(QString());
  if (confirmed) close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The close that a confirmed exit by the menu starts was answered already.
  if (FExitConfirmed) {
    event->accept();
    return;
  }
  // A close requested by the program while the question is open waits for the answer.
  if (FAskingExit) {
    // The close is dropped, not postponed; it does not happen later by itself once the answer
    // comes.
    event->ignore();
    return;
  }
  SetStatusText(ExitStatusText());
  if (!AskToExit()) {
    // The question stays in the status bar until the next hint replaces it.
    event->ignore();
    return;
  }
  SetStatusText(QString());
  RunExitHandler();
  event->accept();
}

}  // namespace lyravox

/*
 * Checks the main window against its fixed design. It covers size, flags, font and position,
 * control geometry, the ad box's colours, click targets and shortening of long texts, the lexicon
 * grid's columns, the options menu with its hints in the hint panel, the clock panel and the exit
 * question. Each test builds its own MainWindow. Helpers find labels and menu items by their exact
 * visible text and report a non-fatal failure with nullptr when nothing matches. Link openings are
 * observed through a RecordingOpener, and message boxes are answered by a MessageBoxAnswerer.
 */
#include "app/window/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "app/window/about_page.h"
#include "app/window/about_texts.h"
#include "app/window/ad_box.h"
#include "app/window/clock_text.h"
#include "app/window/lexicon_grid.h"
#include "app/window/search_page.h"
#include "app/window/window_colours.h"
#include "engine/platform/os/recording_opener.h"
#include "app/expect_centred.h"
#include "app/message_box_answerer.h"
#include "app/mouse_click.h"
#include "app/qt_application.h"

namespace lyravox {
namespace {

// Returns the first label at any depth under parent whose text equals text exactly. With no match
// it adds a failure and returns nullptr, so callers that dereference the result must assert on it
// first.
QLabel* LabelWithText(const QWidget& parent, const QString& text) {
  for (QLabel* label : parent.findChildren<QLabel*>()) {
    if (label->text() == text) return label;
  }
  ADD_FAILURE() << "no label " << text.toStdString();
  return nullptr;
}

// QLabel draws its text in the WindowText role, so this is the colour the text is painted in,
// alpha included.
QRgb TextColour(const QWidget& widget) {
  return widget.palette().color(QPalette::WindowText).rgba();
}

// Looks only at the options menu's own actions, by exact caption.
QAction* MenuItem(const MainWindow& window, const QString& caption) {
  for (QAction* action : window.OptionsMenu()->actions()) {
    if (action->text() == caption) return action;
  }
  ADD_FAILURE() << "no menu item " << caption.toStdString();
  return nullptr;
}

// Runs the event loop until the condition holds or the time is up.
template <typename Condition>
bool WaitFor(Condition condition, int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  // Each pass handles events for at most 20 ms. The condition is evaluated once more after the
  // loop, so a condition that turns true right at the deadline still counts.
  while (!condition() && clock.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return condition();
}

TEST(MainWindowLayout, HasItsCaptionFixedClientAreaButtonsFontAndPlace) {
  MainWindow window;
  window.show();

  EXPECT_EQ(window.windowTitle(), QStringLiteral(" Lyravox:"));
  // Equal minimum and maximum sizes make the window fixed-size.
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_EQ(window.centralWidget()->width(), 702);
  // The 663 pixels are shared by the central widget and the status bar: a 19-pixel bar leaves 644
  // for the central widget.
  EXPECT_EQ(window.centralWidget()->height() + window.statusBar()->height(), 663);
  EXPECT_EQ(window.statusBar()->height(), 19);
  const Qt::WindowFlags flags = window.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(window.font().family(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(window.font().pointSize(), 8);
  ExpectCentred(window);
}

TEST(MainWindowLayout, ControlsStandWhereTheyWereDesigned) {
  MainWindow window;
  window.show();
  const SearchPage& search = *window.Search();
  // Each rectangle is x, y, width, height relative to the control's own parent. The phrase box at
  // 48, 99 is therefore placed on the search page, not on the window.
  const struct {
    const char* Name;
    const QWidget* Widget;
    QRect Geometry;
  } controls[] = {
      {"ad box", window.Ads(), {8, 8, 674, 97}},
      {"pages", window.Pages(), {8, 120, 681, 514}},
      {"phrase caption", LabelWithText(search, QStringLiteral("Keresendő kifejezés:")), {48, 80, 569, 16}},
      {"phrase box", search.PhraseBox(), {48, 99, 569, 21}},
      {"search button", search.SearchButton(), {48, 144, 569, 25}},
      {"reset button", search.ResetButton(), {48, 400, 569, 25}},
  };
  for (const auto& control : controls) {
    // LabelWithText may return nullptr; asserting here stops before geometry() is called on it.
    ASSERT_NE(control.Widget, nullptr) << control.Name;
    EXPECT_EQ(control.Widget->geometry(), control.Geometry) << control.Name;
  }

  const struct {
    const QLabel* Line;
    int Width;
    int Height;
  } adLines[] = {{window.Ads()->TitleLine(), 481, 16},
                 {window.Ads()->TextLine(), 645, 39},
                 {window.Ads()->LinkLine(), 481, 16}};
  for (const auto& line : adLines) {
    EXPECT_EQ(line.Line->width(), line.Width);
    EXPECT_EQ(line.Line->height(), line.Height);
    // The line must lie wholly inside the box's own rectangle. For the 645-wide text line in the
    // 674-wide box, that leaves its x between 0 and 29.
    EXPECT_TRUE(window.Ads()->rect().contains(line.Line->geometry()));
  }

  const QStringList pageCaptions = {QStringLiteral("Lexikon"), QStringLiteral("Keresés"),
                                    QStringLiteral("Bemutatkozás")};
  ASSERT_EQ(window.Pages()->count(), pageCaptions.size());
  for (int i = 0; i < pageCaptions.size(); ++i) {
    EXPECT_EQ(window.Pages()->tabText(i), pageCaptions[i]);
  }
  EXPECT_EQ(window.Pages()->currentIndex(), 0);
  EXPECT_EQ(window.Pages()->widget(1), window.Search());
  EXPECT_EQ(window.Pages()->widget(2), window.About());
  // Page 0 is not the grid itself; the grid only has to sit somewhere inside it.
  EXPECT_TRUE(window.Pages()->widget(0)->isAncestorOf(window.Grid()));

  // Search page: the result caption with the counter beside it, both on one line.
  const QLabel* result = LabelWithText(search, QStringLiteral("Keresés eredménye /találat/:"));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->geometry().topLeft(), QPoint(48, 256));
  EXPECT_EQ(search.HitCounter()->text(), QStringLiteral("0"));
  EXPECT_EQ(search.HitCounter()->y(), 256);
  // The counter shares the caption's top of 256 and starts past the caption's right edge.
  EXPECT_GT(search.HitCounter()->x(), result->geometry().right());
  EXPECT_TRUE(search.HitCounter()->font().bold());
  EXPECT_TRUE(search.PhraseBox()->font().bold());
  EXPECT_EQ(search.SearchButton()->text(), QStringLiteral("Keresés indítása"));
  EXPECT_EQ(search.ResetButton()->text(), QStringLiteral("Korábbi keresés törlése /alaphelyzet/"));
  std::vector<int> ruleTops;
  // QLabel is a QFrame too, so findChildren also returns the labels. The HLine shape filter keeps
  // only the horizontal rules.
  for (const QFrame* frame : search.findChildren<QFrame*>()) {
    if (frame->frameShape() == QFrame::HLine) {
      EXPECT_EQ(frame->x(), 48);
      EXPECT_EQ(frame->width(), 569);
      ruleTops.push_back(frame->y());
    }
  }
  // Sorted so the comparison does not depend on the order in which findChildren reports the rules.
  std::sort(ruleTops.begin(), ruleTops.end());
  EXPECT_EQ(ruleTops, (std::vector<int>{192, 336}));
}

TEST(MainWindowAdBox, ShowsTheBannerInItsColoursAndCanBeHidden) {
  MainWindow window;
  const AdBox& box = *window.Ads();
  EXPECT_EQ(box.title(), QStringLiteral(" Hirdetés "));
  EXPECT_TRUE(box.autoFillBackground());
  // The Window colour is only painted behind the box because autoFillBackground is set.
  EXPECT_EQ(box.palette().color(QPalette::Window).rgba(), kCream);
  EXPECT_EQ(TextColour(box), kNavy);
  EXPECT_TRUE(box.font().bold());
  EXPECT_EQ(box.cursor().shape(), Qt::PointingHandCursor);

  const struct {
    const QLabel* Line;
    QRgb Colour;
    bool Bold;
    bool Underline;
  } lines[] = {{box.TitleLine(), kPurple, true, false},
               {box.TextLine(), kBlue, false, false},
               {box.LinkLine(), kGreen, false, true}};
  for (const auto& line : lines) {
    EXPECT_EQ(TextColour(*line.Line), line.Colour);
    EXPECT_EQ(line.Line->font().bold(), line.Bold);
    EXPECT_EQ(line.Line->font().underline(), line.Underline);
    EXPECT_EQ(line.Line->cursor().shape(), Qt::PointingHandCursor);
    // Ad texts come from outside: markup in them is shown, not obeyed.
    EXPECT_EQ(line.Line->textFormat(), Qt::PlainText);
  }
  EXPECT_TRUE(box.TextLine()->wordWrap());
  EXPECT_TRUE(box.TextLine()->alignment().testFlag(Qt::AlignVCenter));

  // The markup stays as literal characters, since the lines use PlainText.
  window.SetBanner(QStringLiteral("Cím"), QStringLiteral("<b>Szöveg</b>"),
                   QStringLiteral("https://ads.example.org/"));
  EXPECT_EQ(box.TitleLine()->text(), QStringLiteral("Cím"));
  EXPECT_EQ(box.TextLine()->text(), QStringLiteral("<b>Szöveg</b>"));
  EXPECT_EQ(box.LinkLine()->text(), QStringLiteral("https://ads.example.org/"));
  // Empty strings clear all three lines.
  window.SetBanner(QString(), QString(), QString());
  for (const auto& line : lines) EXPECT_TRUE(line.Line->text().isEmpty());

  // True before the window is shown, so AdBoxVisible reports the requested state, not isVisible().
  EXPECT_TRUE(window.AdBoxVisible());
  window.SetAdBoxVisible(false);
  EXPECT_FALSE(window.AdBoxVisible());
  window.show();
  // A hide requested before show() survives the first show.
  EXPECT_FALSE(box.isVisible());
  window.SetAdBoxVisible(true);
  EXPECT_TRUE(window.AdBoxVisible());
  EXPECT_TRUE(box.isVisible());
}

TEST(MainWindowAdBox, LinesOpenTheAdsLinkAndTheBoxTheHomePage) {
  RecordingOpener opener;
  MainWindow window;
  window.show();
  const QString homePage = ReadAboutTexts().value(QStringLiteral("home_page"));
  // An empty home page would make the box-click expectation below meaningless.
  ASSERT_FALSE(homePage.isEmpty());
  // Handed on percent-encoded: no blank reaches the opener.
  const std::string link = "https://ads.example.org/a%20b?c=1&d='2'";
  window.SetBanner(QStringLiteral("Cím"), QStringLiteral("Szöveg"),
                   QStringLiteral("https://ads.example.org/a b?c=1&d='2'"));

  AdBox& box = *window.Ads();
  std::vector<std::string> expected;
  // All three lines open the same link. The expected list grows by one per click and is compared
  // in full with the targets recorded so far.
  for (QLabel* line : {box.TitleLine(), box.TextLine(), box.LinkLine()}) {
    Click(*line);
    expected.push_back(link);
    EXPECT_EQ(opener.WaitForTargets(expected.size()), expected);
  }
  // Right of the title and link lines, below the text line: the box itself.
  ClickAt(box, QPoint(600, 80));
  expected.push_back(homePage.toStdString());
  EXPECT_EQ(opener.WaitForTargets(expected.size()), expected);

  // A banner without a link opens nothing: after its click only the box's arrives.
  window.SetBanner(QStringLiteral("Cím"), QStringLiteral("Szöveg"), QString());
  // This click must open nothing. The next recorded target has to be the home page from the box
  // click, so any opening here would shift the list.
  Click(*box.LinkLine());
  ClickAt(box, QPoint(600, 80));
  expected.push_back(homePage.toStdString());
  EXPECT_EQ(opener.WaitForTargets(expected.size()), expected);
}

// A text that stands in a label as it is drawn: each of its wrapped lines inside the
// label's width, all of them inside its height.
bool FitsItsLine(const QLabel& line) {
  // contentsRect excludes the frame and margins, which is the area the text really gets.
  const QRect area = line.contentsRect();
  // The 10000-pixel height leaves room for every wrapped line, so the measured height is the
  // text's natural height rather than one clipped to the label. Wrapping is applied only when the
  // label wraps.
  const QRect drawn = line.fontMetrics().boundingRect(
      QRect(0, 0, area.width(), 10000), line.wordWrap() ? Qt::TextWordWrap : 0, line.text());
  return drawn.width() <= area.width() && drawn.height() <= area.height();
}

TEST(MainWindowAdBox, LongTextsKeepToTheirLinesAndNeverLoseALetterHalfway) {
  RecordingOpener opener;
  MainWindow window;
  window.show();
  AdBox& box = *window.Ads();
  // The store's longest: a 120-character title, three text pieces of 120 characters, a
  // 255-character link.
  const QString words = QStringLiteral(
      "Beágyazható SQL-adatbázismotor C++ nyelven: egyetlen fájlban tárolt adatok, "
      "gyorsítótár, B-fák, titkosítás és magyar ábécérend. ");
  // Doubling words guarantees enough characters for left(120) to return exactly 120.
  const QString title = (words + words).left(120);
  const QString piece = (words + words).left(120);
  // 3 pieces of 120 plus 2 blanks: 362 characters.
  const QString text = piece + u' ' + piece + u' ' + piece;
  // The 28-character prefix plus 227 x's makes the 255-character link.
  const QString link = QStringLiteral("https://lyravox.example.org/") + QString(227, u'x');
  window.SetBanner(title, text, link);

  // The title and the link end in "…" where the line ends; the text shows whole.
  for (const auto& [line, whole] : {std::pair{box.TitleLine(), title}, std::pair{box.LinkLine(), link}}) {
    const QString shown = line->text();
    EXPECT_TRUE(shown.endsWith(u'…')) << shown.toStdString();
    // chopped(1) drops the ellipsis. What remains must be a leading part of the whole string, so
    // nothing is cut from the middle.
    EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_TRUE(FitsItsLine(*line)) << shown.toStdString();
  }
  EXPECT_EQ(box.TextLine()->text(), text);
  EXPECT_TRUE(FitsItsLine(*box.TextLine()));
  // The text may be shrunk to fit, but never below 6.5 points.
  EXPECT_GE(box.TextLine()->font().pointSizeF(), 6.5);
  // The link line opens the whole link.
  Click(*box.LinkLine());
  // The opener gets the full 255 characters, not the shortened text shown in the line.
  EXPECT_EQ(opener.WaitForTargets(1), std::vector<std::string>{link.toStdString()});

  // A text of the widest letters does not fit even small: it ends in "…" after the last
  // line there is room for.
  const QString wide(3 * 120 + 2, u'W');
  window.SetBanner(title, wide, link);
  EXPECT_TRUE(box.TextLine()->text().endsWith(u'…'));
  EXPECT_TRUE(wide.startsWith(box.TextLine()->text().chopped(1)));
  EXPECT_TRUE(FitsItsLine(*box.TextLine()));

  // Short texts are shown whole, in the box's own size.
  window.SetBanner(QStringLiteral("Cím"), QStringLiteral("Rövid szöveg."), QStringLiteral("https://a.example/"));
  EXPECT_EQ(box.TitleLine()->text(), QStringLiteral("Cím"));
  EXPECT_EQ(box.TextLine()->text(), QStringLiteral("Rövid szöveg."));
  // The font returns to 8 points rather than keeping the smaller size chosen for the earlier long
  // text.
  EXPECT_EQ(box.TextLine()->font().pointSize(), 8);
  EXPECT_EQ(box.LinkLine()->text(), QStringLiteral("https://a.example/"));
}

TEST(LexiconGrid, HasTheSixColumnsWithTheirTitlesWidthsAndAlignment) {
  const struct {
    const char* Field;
    QString Title;
    int Width;
    Qt::AlignmentFlag Alignment;
  } designed[] = {
      {"NEV", QStringLiteral("Név"), 280, Qt::AlignLeft},
      {"NEMZETISEG", QStringLiteral("Nemzetiség"), 135, Qt::AlignHCenter},
      {"SZUL_EV", QStringLiteral("Született"), 95, Qt::AlignHCenter},
      {"ELH_EV", QStringLiteral("Elhalálozott"), 95, Qt::AlignHCenter},
      {"NEMZETISEG", QStringLiteral("Nemzetiség"), 130, Qt::AlignHCenter},
      {"TEVEKENYSEG", QStringLiteral("Tevékenység"), 395, Qt::AlignLeft},
  };
  MainWindow window;
  LexiconGrid& grid = *window.Grid();
  // The grid's own model already has the six columns and no rows.
  ASSERT_EQ(grid.model()->columnCount(), 6);
  EXPECT_EQ(grid.model()->rowCount(), 0);

  // A model with a row, as the lexicon query will give: widths and alignment apply to it.
  QStandardItemModel rows(1, 6);
  // Widths and alignment are checked after this replacement, so they must hold for a model set
  // later, too.
  grid.setModel(&rows);
  auto* cells = qobject_cast<LexiconCellDelegate*>(grid.itemDelegate());
  // qobject_cast yields nullptr when the delegate is not a LexiconCellDelegate.
  ASSERT_NE(cells, nullptr);
  for (int i = 0; i < 6; ++i) {
    const auto& column = designed[i];
    EXPECT_EQ(kLexiconColumns[i].Field, column.Field) << i;
    // Title is a UTF-16 view, converted with its explicit size because a view need not end in a
    // terminator.
    EXPECT_EQ(QString::fromUtf16(kLexiconColumns[i].Title.data(),
                                 static_cast<qsizetype>(kLexiconColumns[i].Title.size())),
              column.Title);
    EXPECT_EQ(grid.columnWidth(i), column.Width) << i;
    QStyleOptionViewItem option;
    cells->initStyleOption(&option, rows.index(0, i));
    // Each column's horizontal alignment is combined with vertical centring.
    EXPECT_EQ(option.displayAlignment, column.Alignment | Qt::AlignVCenter) << i;
    EXPECT_EQ(grid.horizontalHeader()->sectionResizeMode(i), QHeaderView::Interactive) << i;
  }
  window.show();

  EXPECT_TRUE(grid.horizontalHeader()->font().bold());
  EXPECT_TRUE(grid.verticalHeader()->isVisible());
  EXPECT_TRUE(grid.showGrid());
  EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(grid.palette().color(QPalette::Text).rgba(), kBlue);
  // rows is declared after the window and is destroyed first. Detaching it keeps the grid from
  // pointing at a destroyed model.
  grid.setModel(nullptr);
}

TEST(MainWindowMenu, ItemsShowTheirPagesAndCarryTheirHints) {
  MainWindow window;
  window.show();
  EXPECT_EQ(window.OptionsMenu()->title(), QStringLiteral("Lehetőségek"));
  EXPECT_EQ(window.OptionsMenu()->menuAction()->statusTip(), QStringLiteral("Kérem válasszon !"));

  const struct {
    QString Caption;
    QString Hint;
    int Page;
  } items[] = {
      {QStringLiteral("Bemutatkozás"), QStringLiteral("Névjegy !"), 2},
      {QStringLiteral("Keresés"), QStringLiteral("Adatok keresése !"), 1},
      {QStringLiteral("Lexikon"), QStringLiteral("Adatok megtekintése !"), 0},
  };
  // The items run in reverse page order (2, 1, 0) starting from page 0, so each trigger has to
  // really move the page.
  for (const auto& item : items) {
    QAction* action = MenuItem(window, item.Caption);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->statusTip(), item.Hint);
    action->trigger();
    EXPECT_EQ(window.Pages()->currentIndex(), item.Page) << item.Caption.toStdString();
  }

  const QList<QAction*> actions = window.OptionsMenu()->actions();
  // Three page items, a separator and the exit item, in that order.
  ASSERT_EQ(actions.size(), 5);
  EXPECT_TRUE(actions[3]->isSeparator());
  EXPECT_EQ(actions[4]->text(), QStringLiteral("Kilépés"));
  EXPECT_EQ(actions[4]->statusTip(), QStringLiteral("Program hasznáéatának befejezése !"));
}

TEST(MainWindowHints, LongPartReachesPanelZeroAndShortPartIsTheTooltip) {
  MainWindow window;
  window.show();
  const SearchPage& search = *window.Search();
  const struct {
    const char* Name;
    QWidget* Widget;
    QString Short;
    QString Long;
  } hinted[] = {
      {"grid", window.Grid(), QStringLiteral("Dupla klikk: megtekintés."),
       QStringLiteral("Dupla klikk: aktuális tétel megtekintése.")},
      {"search button", search.SearchButton(), QStringLiteral("Keresés indítása !"),
       QStringLiteral("Keresés indítása !")},
      {"e-mail line", window.About()->LineLabel(AboutPage::Line::Email),
       QStringLiteral("E-mail küldése a készítőnek !"), QStringLiteral("E-mail küldése a készítőnek !")},
      {"credit link", window.About()->LineLabel(AboutPage::Line::CreditSource),
       QStringLiteral("Cím behívása Internet programba !"),
       QStringLiteral("Cím behívása Internet programba !")},
  };
  for (const auto& control : hinted) {
    EXPECT_EQ(control.Widget->toolTip(), control.Short) << control.Name;
    const QPointF inside(1, 1);
    // A synthetic enter event at 1, 1 inside the widget. The long hint must reach the panel, and
    // the following Leave must clear it.
    QEnterEvent enter(inside, inside, control.Widget->mapToGlobal(inside));
    QCoreApplication::sendEvent(control.Widget, &enter);
    EXPECT_EQ(window.HintPanel()->text(), control.Long) << control.Name;
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(control.Widget, &leave);
    EXPECT_EQ(window.HintPanel()->text(), QString()) << control.Name;
  }
  // Hints go to the hint panel, never to the status bar's temporary message.
  EXPECT_EQ(window.statusBar()->currentMessage(), QString());

  // Menu items, as the menu selects them.
  window.menuBar()->setActiveAction(window.OptionsMenu()->menuAction());
  EXPECT_EQ(window.HintPanel()->text(), QStringLiteral("Kérem válasszon !"));
  QMenu& menu = *window.OptionsMenu();
  ASSERT_TRUE(WaitFor([&] { return menu.isVisible(); }, 2000));
  for (QAction* item : menu.actions()) {
    // Separators carry no tip, so they are skipped.
    if (item->isSeparator()) continue;
    menu.setActiveAction(item);
    EXPECT_EQ(window.HintPanel()->text(), item->statusTip()) << item->text().toStdString();
  }
  menu.close();
}

TEST(MainWindowClock, WritesDateAndTimeToPanelOneEverySecond) {
  MainWindow window;
  window.show();
  EXPECT_TRUE(window.Clock().isActive());
  EXPECT_EQ(window.Clock().interval(), 1000);
  EXPECT_EQ(window.ClockPanel()->width(), 200);
  EXPECT_TRUE(window.ClockPanel()->alignment().testFlag(Qt::AlignHCenter));
  EXPECT_EQ(window.HintPanel()->width(), 500);
  // The panel may stay empty until the first tick, so up to 3 seconds are allowed.
  ASSERT_TRUE(WaitFor([&] { return !window.ClockPanel()->text().isEmpty(); }, 3000));
  // Read around the tick: the shown second lies between the two.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  const QString shown = window.ClockPanel()->text();
  const QDateTime after = QDateTime::currentDateTime();
  const QLocale locale = QLocale::system();
  EXPECT_TRUE(shown == ClockText(before, locale) || shown == ClockText(after, locale) ||
              shown == ClockText(before.addSecs(1), locale))
      << shown.toStdString();
}

enum class ExitPath { Menu, Close };

// Every case must ask exactly once with the same box. Only Yes hides the window and calls the exit
// handler once. A refused close leaves the question text in the hint panel; a refused menu exit
// leaves it empty.
TEST(MainWindowExit, AsksOnceAndEndsOnlyOnYes) {
  const QString question = QStringLiteral("Program használatásan befejezése ?");
  const struct {
    const char* Name;
    ExitPath Path;
    QMessageBox::StandardButton Answer;
    bool Ends;
    QString StatusAfter;
  } cases[] = {
      {"menu, no", ExitPath::Menu, QMessageBox::No, false, QString()},
      {"close, no", ExitPath::Close, QMessageBox::No, false, question},
      {"menu, yes", ExitPath::Menu, QMessageBox::Yes, true, QString()},
      {"close, yes", ExitPath::Close, QMessageBox::Yes, true, QString()},
  };
  for (const auto& exit : cases) {
    MainWindow window;
    window.show();
    int handled = 0;
    window.SetExitHandler([&] { ++handled; });
    QString statusDuringQuestion;
    // The callback runs while the box is open, capturing the panel text shown during the question.
    MessageBoxAnswerer answerer(exit.Answer,
                                [&] { statusDuringQuestion = window.HintPanel()->text(); });

    if (exit.Path == ExitPath::Menu) {
      QAction* item = MenuItem(window, QStringLiteral("Kilépés"));
      ASSERT_NE(item, nullptr);
      item->trigger();
    } else {
      // close() returns true only when the window really closed, that is, on Yes.
      EXPECT_EQ(window.close(), exit.Ends) << exit.Name;
    }

    EXPECT_EQ(answerer.Count(), 1) << exit.Name;
    EXPECT_EQ(answerer.Title(), QStringLiteral("Figyelem:")) << exit.Name;
    EXPECT_EQ(answerer.Text(), QStringLiteral("Biztosan be kívánja fejezni a program használatát ?"))
        << exit.Name;
    EXPECT_EQ(answerer.Buttons(), QMessageBox::Yes | QMessageBox::No) << exit.Name;
    EXPECT_EQ(statusDuringQuestion, question) << exit.Name;
    EXPECT_EQ(window.HintPanel()->text(), exit.StatusAfter) << exit.Name;
    EXPECT_EQ(handled, exit.Ends ? 1 : 0) << exit.Name;
    EXPECT_EQ(window.isVisible(), !exit.Ends) << exit.Name;
    // Even a confirmed exit leaves the clock timer active.
    EXPECT_TRUE(window.Clock().isActive()) << exit.Name;
    if (!exit.Ends) {
      // Still running: the menu works, and the next close asks again.
      MenuItem(window, QStringLiteral("Keresés"))->trigger();
      EXPECT_EQ(window.Pages()->currentIndex(), 1) << exit.Name;
      // The answerer still answers No, so this close is refused and the count reaches 2.
      EXPECT_FALSE(window.close()) << exit.Name;
      EXPECT_EQ(answerer.Count(), 2) << exit.Name;
      EXPECT_EQ(handled, 0) << exit.Name;
    }
  }
}

}  // namespace
}  // namespace lyravox

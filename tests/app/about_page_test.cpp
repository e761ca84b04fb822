/*
 * Checks the about page in four parts: how the about text table is parsed, that the built-in table
 * has every key the page needs, how each line label looks, and how the page behaves inside the
 * main window. In the window, clicking a link line must send its target to the recording opener,
 * and the address, telephone and email lines must follow SetAboutLineVisible. The Lines table
 * drives both the look test and the click test, so one entry per label keeps the two in step.
 */
#include "app/window/about_page.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTabWidget>

#include <string>
#include <vector>

#include "app/window/about_texts.h"
#include "app/window/main_window.h"
#include "app/window/window_colours.h"
#include "engine/platform/os/recording_opener.h"
#include "app/mouse_click.h"
#include "app/qt_application.h"

namespace lyravox {
namespace {

using Line = AboutPage::Line;

// The expected map shows the parse rules. The first line is a header. CRLF and LF endings both
// work. A line splits at its first tab only, so later tabs stay in the value. A key with nothing
// after its tab keeps an empty value. Lines with no tab, and empty lines, are dropped.
TEST(AboutTexts, ReadKeysAndValuesBelowTheHeaderLine) {
  const AboutTexts texts = ParseAboutTexts(QStringLiteral(
      "KULCS\tERTEK\r\n"
      "maker\tLyravox fejlesztőcsapat\r\n"
      "address\t\n"
      "no tab here\n"
      "email\tinfo@example.org\twith a tab\n"
      "\n"));
  EXPECT_EQ(texts, (AboutTexts{{QStringLiteral("maker"), QStringLiteral("Lyravox fejlesztőcsapat")},
                               {QStringLiteral("address"), QString()},
                               {QStringLiteral("email"), QStringLiteral("info@example.org\twith a tab")}}));
  // The header's names are no key.
  EXPECT_FALSE(texts.contains(QStringLiteral("KULCS")));
}

TEST(AboutTexts, TheBuiltInTableHasEveryKeyThePageShows) {
  const AboutTexts texts = ReadAboutTexts();
  // This key list is the set of keys that Lines reads through value(), so an empty value here
  // would give a blank label below. Streaming the key names the one that failed.
  for (const char* key : {"maker", "address", "telephone", "email", "home_page", "second_site",
                          "third_site", "app_store", "source_name", "source_link"}) {
    EXPECT_FALSE(texts.value(QString::fromLatin1(key)).isEmpty()) << key;
  }
}

// Colour is compared with the rgba() of the label's WindowText palette entry, so it includes the
// alpha byte.
struct AboutLineCase {
  Line Which;
  QString Text;
  QRgb Colour;
  bool Underline;
  QString Target;  // empty: not a link
};

// Expected lines in page order. The title and the two fixed texts are literals; everything else
// comes from the table. The email target is its own text with a mailto: prefix. The credit source
// is the one line whose text and target come from two different keys. Every line with a target is
// blue and underlined except the grey credit source. 0xFF000000 is opaque black.
std::vector<AboutLineCase> Lines(const AboutTexts& texts) {
  const auto value = [&](const char* key) { return texts.value(QString::fromLatin1(key)); };
  return {
      {Line::Title, QStringLiteral("Lyravox"), kHotLight, false, {}},
      {Line::Maker, value("maker"), 0xFF000000, false, {}},
      {Line::Address, value("address"), kTeal, false, {}},
      {Line::Telephone, value("telephone"), kTeal, false, {}},
      {Line::Email, value("email"), kBlue, true, QStringLiteral("mailto:") + value("email")},
      {Line::HomePage, value("home_page"), kBlue, true, value("home_page")},
      {Line::SecondSite, value("second_site"), kBlue, true, value("second_site")},
      {Line::ThirdSite, value("third_site"), kBlue, true, value("third_site")},
      {Line::AppStore, QStringLiteral("Android alkalmazások - Google Play "), kBlue, true,
       value("app_store")},
      {Line::Credit, QStringLiteral("* Adatok forrása nagyrészben:"), kGrey, false, {}},
      {Line::CreditSource, value("source_name"), kGrey, true, value("source_link")},
  };
}

TEST(AboutPage, ShowsTheDeploymentTextsCentredInTheirColours) {
  const AboutTexts texts = ReadAboutTexts();
  AboutPage page(texts);
  for (const AboutLineCase& line : Lines(texts)) {
    const QLabel* label = page.LineLabel(line.Which);
    const std::string name = line.Text.toStdString();
    EXPECT_EQ(label->text(), line.Text) << name;
    EXPECT_EQ(label->palette().color(QPalette::WindowText).rgba(), line.Colour) << name;
    EXPECT_EQ(label->font().underline(), line.Underline) << name;
    // The cursor ties a label's being a link to the Target field: a pointing hand exactly when a
    // target is set.
    EXPECT_EQ(label->cursor().shape(), line.Target.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor)
        << name;
  }
  // The lines of their own, not the two pieces of the credit, are 646 wide and centred.
  for (const Line line : {Line::Title, Line::Maker, Line::Address, Line::Telephone, Line::Email,
                          Line::HomePage, Line::SecondSite, Line::ThirdSite, Line::AppStore}) {
    EXPECT_EQ(page.LineLabel(line)->width(), 646);
    EXPECT_EQ(page.LineLabel(line)->alignment(), Qt::AlignCenter);
  }
  // The title and maker fonts are compared with the page's own font, so the test needs no fixed
  // point sizes.
  const QFont title = page.LineLabel(Line::Title)->font();
  const QFont maker = page.LineLabel(Line::Maker)->font();
  EXPECT_TRUE(title.bold());
  EXPECT_TRUE(maker.bold());
  EXPECT_TRUE(maker.italic());
  EXPECT_GT(title.pointSize(), page.font().pointSize());
  EXPECT_GT(maker.pointSize(), page.font().pointSize());
}

TEST(AboutPage, LinkLinesOpenTheirTargetsAndTheOthersNothing) {
  // Every line is clicked in page order in a shown main window that is set to the about page.
  // expected only grows on link lines.
  RecordingOpener opener;
  MainWindow window;
  window.show();
  window.ShowPage(MainWindow::Page::About);
  std::vector<std::string> expected;
  for (const AboutLineCase& line : Lines(ReadAboutTexts())) {
    Click(*window.About()->LineLabel(line.Which));
    if (line.Target.isEmpty()) continue;
    // A line that is not a link opened nothing before this one arrives.
    expected.push_back(line.Target.toStdString());
    // WaitForTargets waits for the given count and then returns every target recorded so far.
    // Comparing the whole list also catches a target opened out of turn or twice.
    EXPECT_EQ(opener.WaitForTargets(expected.size()), expected) << line.Text.toStdString();
  }
}

TEST(AboutPage, ContactLinesStayAsTheAdsSetThem) {
  MainWindow window;
  window.show();
  window.ShowPage(MainWindow::Page::About);
  // Pairs each MainWindow line name with the page label it controls.
  const struct {
    MainWindow::AboutLine Shown;
    Line Label;
  } contacts[] = {{MainWindow::AboutLine::Address, Line::Address},
                  {MainWindow::AboutLine::Telephone, Line::Telephone},
                  {MainWindow::AboutLine::Email, Line::Email}};
  for (const auto& contact : contacts) {
    EXPECT_TRUE(window.About()->LineLabel(contact.Label)->isVisible());
  }
  for (const auto& hidden : contacts) {
    window.SetAboutLineVisible(hidden.Shown, false);
    for (const auto& contact : contacts) {
      // Comparing addresses picks out the one entry hidden in this round, so exactly that label is
      // invisible and the other two stay visible.
      EXPECT_EQ(window.About()->LineLabel(contact.Label)->isVisible(), &contact != &hidden);
    }
    // Switching pages back and forth does not bring it back; only the ads do.
    window.ShowPage(MainWindow::Page::Lexicon);
    window.ShowPage(MainWindow::Page::About);
    EXPECT_FALSE(window.About()->LineLabel(hidden.Label)->isVisible());
    // Restoring the line before the next round means each round starts with all three lines
    // visible.
    window.SetAboutLineVisible(hidden.Shown, true);
    EXPECT_TRUE(window.About()->LineLabel(hidden.Label)->isVisible());
  }
}

}  // namespace
}  // namespace lyravox

// The portrait cards: the words on them, their colours, the JPEG drawn, and the program
// that draws one card per author at build time.

#include "portrait_cards/portrait_card.h"

#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "portrait_cards/portrait_palette.h"
#include "portrait_cards/portrait_text.h"
#include "tools/tdbtool_fixture.h"

namespace lyravox {
namespace {

namespace fs = std::filesystem;

// Converts a UTF-8 literal into a QString for comparison with the card functions.
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// Each name must give the listed initials and display name. A trailing ", First" part moves to the
// front, runs of spaces collapse, particles such as "von", "of" or "de la" give no initial, and a
// lone trailing comma is dropped. No case yields more than three initials.
TEST(PortraitText, InitialsAndDisplayNamesFollowTheReadingOrder) {
  struct Case {
    const char* Name;
    const char* Initials;
    const char* Display;  // nullptr: the name itself
  };
  const Case cases[] = {
      {"Petőfi Sándor", "PS", nullptr},
      {"Kovács András Ferenc", "KAF", nullptr},
      {"Tinódi Lantos Sebestyén Dezső", "TLS", nullptr},
      {"Örkény István", "ÖI", nullptr},
      {"Ádám", "Á", nullptr},
      {"A\xCC\x81" "dám Éva", "ÁÉ", nullptr},  // a decomposed accent still makes one capital
      {"Homérosz", "H", nullptr},
      {"Li Taj-po", "LT", nullptr},
      {"  Szabó   Magda ", "SM", "Szabó Magda"},
      {"bell hooks", "B", nullptr},
      {"Shakespeare, William", "WS", "William Shakespeare"},
      {"Ockham, William of", "WO", "William of Ockham"},
      {"Goethe, Johann Wolfgang von", "JWG", "Johann Wolfgang von Goethe"},
      {"Hoffmann, E. T. A.", "ETH", "E. T. A. Hoffmann"},
      {"García Márquez, Gabriel", "GGM", "Gabriel García Márquez"},
      {"Calderón de la Barca, Pedro", "PCB", "Pedro Calderón de la Barca"},
      {"Rousseau, Jean-Jacques", "JJR", "Jean-Jacques Rousseau"},
      {"Čapek, Karel", "KČ", "Karel Čapek"},
      {"Moliére,", "M", "Moliére"},
  };
  for (const Case& c : cases) {
    const QString name = Text(c.Name);
    EXPECT_EQ(PortraitInitials(name), Text(c.Initials)) << c.Name;
    EXPECT_EQ(PortraitDisplayName(name), c.Display ? Text(c.Display) : name) << c.Name;
  }
}

// Years join with an en dash. Once either side is before the common era ("i. e."), the dash gets
// spaces and a positive year on the other side takes "i. sz.". A missing birth shows "?", while a
// missing death shows nothing for 1954 but "?" for 1431 and -342.
TEST(PortraitText, YearLinesReadAsInHungarianReferenceWorks) {
  struct Case {
    std::optional<int> Birth;
    std::optional<int> Death;
    const char* Line;
  };
  const Case cases[] = {
      {1823, 1849, "1823–1849"},
      {-427, -347, "i. e. 427 – i. e. 347"},
      {-4, 65, "i. e. 4 – i. sz. 65"},
      {1954, std::nullopt, "1954–"},                  // living
      {1431, std::nullopt, "1431–?"},                 // long dead, death unknown
      {-342, std::nullopt, "i. e. 342 – ?"},
      {std::nullopt, 1556, "?–1556"},
      {std::nullopt, -406, "? – i. e. 406"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PortraitYearLine(c.Birth, c.Death), Text(c.Line)) << c.Line;
}

// The overload taking a TLexiconAuthor parses SZUL_EV and ELH_EV. An empty ELH_EV counts as
// unknown, while a question mark, year 0, words, any space or an overlong number is refused, with
// the file line and field named in the message.
TEST(PortraitText, YearFieldsAreYearsOrEmpty) {
  TLexiconAuthor author;
  author.Line = 7;
  author.SzulEv = "-65";
  author.ElhEv = "-8";
  EXPECT_EQ(PortraitYearLine(author), Text("i. e. 65 – i. e. 8"));
  author.ElhEv = "";
  EXPECT_EQ(PortraitYearLine(author), Text("i. e. 65 – ?"));
  for (const char* wrong : {"1849?", "0", "kb. 1500", " 1849", "18 49", "99999999999"}) {
    author.ElhEv = wrong;
    try {
      PortraitYearLine(author);
      ADD_FAILURE() << wrong << " was taken for a year";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), std::string("authors file, line 7: ELH_EV \"") + wrong + "\" is not a year");
    }
  }
}

// WCAG contrast of two colours: 1 (none) to 21 (black on white).
double Contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& color) {
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(PortraitPalette, EachNameHasItsOwnMutedColourBehindReadableText) {
  // The published FNV-1a test values: the hash, and so every colour, is the same anywhere.
  EXPECT_EQ(PortraitNameHash(""), 0x811c9dc5u);
  EXPECT_EQ(PortraitNameHash("a"), 0xe40c292cu);
  EXPECT_EQ(PortraitNameHash("foobar"), 0xbf9cf968u);

  // Seven names must each get a different background, including one that differs from another only
  // by a trailing space.
  std::set<QRgb> seen;
  for (const char* name : {"Petőfi Sándor", "Arany János", "Ady Endre", "Shakespeare, William", "Homérosz",
                           "Platón", "Petőfi Sándor "})
    EXPECT_TRUE(seen.insert(PortraitPaletteFor(Text(name)).Background.rgb()).second) << name;

  // For 400 generated names the background must stay muted and light, and each text colour must
  // reach its contrast ratio: 7 for Ink, 4.5 for Initials and Faint.
  for (int i = 0; i < 400; ++i) {
    const TPortraitPalette palette = PortraitPaletteFor(QStringLiteral("Szerző %1").arg(i));
    EXPECT_LE(palette.Background.hslSaturationF(), 0.35f) << i;
    EXPECT_GE(palette.Background.lightnessF(), 0.75f) << i;
    EXPECT_GE(Contrast(palette.Ink, palette.Background), 7.0) << i;
    EXPECT_GE(Contrast(palette.Initials, palette.Background), 4.5) << i;
    EXPECT_GE(Contrast(palette.Faint, palette.Background), 4.5) << i;
  }
}

// Sets only the line number, the name and the two year fields; the rest keep their defaults.
TLexiconAuthor Author(int line, const char* name, const char* birth, const char* death) {
  TLexiconAuthor author;
  author.Line = line;
  author.Nev = name;
  author.SzulEv = birth;
  author.ElhEv = death;
  return author;
}

// One QGuiApplication serves the whole suite; it is created before the painter and destroyed after
// it.
class PortraitCard : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // CTest chooses the offscreen platform; so does a run by hand on a machine without display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // FArgc and FArgv are static because Qt requires argc and argv to stay valid for the
    // application's lifetime.
    FApplication = std::make_unique<QGuiApplication>(FArgc, FArgv);
    FPainter = std::make_unique<TPortraitCardPainter>();
  }
  static void TearDownTestSuite() {
    FPainter.reset();
    FApplication.reset();
  }

  // Yields a null QImage when the bytes are not a decodable JPEG.
  static QImage Decode(const QByteArray& bytes) { return QImage::fromData(bytes, "JPEG"); }

  inline static int FArgc = 1;
  inline static char FName[] = "portrait_card_test";
  inline static char* FArgv[] = {FName, nullptr};
  inline static std::unique_ptr<QGuiApplication> FApplication;
  inline static std::unique_ptr<TPortraitCardPainter> FPainter;
};

// Compares red, green and blue separately, each within the tolerance; alpha is ignored.
bool Near(QRgb pixel, const QColor& color, int tolerance) {
  return std::abs(qRed(pixel) - color.red()) <= tolerance && std::abs(qGreen(pixel) - color.green()) <= tolerance &&
         std::abs(qBlue(pixel) - color.blue()) <= tolerance;
}

// Drawing is deterministic: the same author gives identical bytes from this painter and from a
// fresh one, while another name or another death year changes them.
TEST_F(PortraitCard, SameAuthorSameBytesOtherAuthorOtherBytes) {
  const TLexiconAuthor petofi = Author(38, "Petőfi Sándor", "1823", "1849");
  const QByteArray first = FPainter->Draw(petofi);
  EXPECT_EQ(FPainter->Draw(petofi), first);
  EXPECT_EQ(TPortraitCardPainter().Draw(petofi), first);
  EXPECT_NE(FPainter->Draw(Author(39, "Arany János", "1817", "1882")), first);
  EXPECT_NE(FPainter->Draw(Author(38, "Petőfi Sándor", "1823", "1850")), first);
}

TEST_F(PortraitCard, JpegOfTheCardSizeWithTextInsideTheFrame) {
  const QString longName = Text("Beaumarchais, Pierre-Augustin Caron de Wolkenkuckucksheimer Ábrahámfalvi Szentgyörgyi");
  // Short, comma-form, three-letter and very long names are drawn with the same year line, and
  // each card must decode at the fixed size.
  for (const QString& name : {Text("Petőfi Sándor"), Text("Ockham, William of"), Text("Wyż"), longName}) {
    const QImage card = Decode(FPainter->Draw(name, Text("i. e. 427 – i. e. 347")));
    ASSERT_FALSE(card.isNull()) << name.toStdString();
    EXPECT_EQ(card.size(), QSize(kPortraitCardWidth, kPortraitCardHeight));
    EXPECT_LE(std::max(card.width(), card.height()), 273);

    const TPortraitPalette palette = PortraitPaletteFor(name);
    int border = 0;
    int dark = 0;
    for (int y = 0; y < card.height(); ++y)
      for (int x = 0; x < card.width(); ++x) {
        const QRgb pixel = card.pixel(x, y);
        // The outer five pixels on each side must stay background colour, within 16 per channel.
        const bool outsideFrame = x < 5 || y < 5 || x >= card.width() - 5 || y >= card.height() - 5;
        // The tolerance allows for the ringing of the frame line's JPEG block.
        if (outsideFrame && !Near(pixel, palette.Background, 16)) ++border;
        // Pixels within 40 of the ink colour count as lettering, and more than 200 are required.
        if (Near(pixel, palette.Ink, 40)) ++dark;
      }
    EXPECT_EQ(border, 0) << name.toStdString();  // nothing spills past the frame
    EXPECT_GT(dark, 200) << name.toStdString();  // the letters are there
  }
}

TEST_F(PortraitCard, ProgramDrawsOneCardPerRowAndReportsFaultsOnOneLine) {
  // A directory named after the process id keeps concurrent runs apart; it is cleared first in
  // case an earlier run left it behind.
  const fs::path dir = fs::temp_directory_path() / ("lyravox_portrait_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path tsv = dir / "authors.tsv";
  const fs::path cards = dir / "cards";
  {
    std::ofstream out(tsv, std::ios::binary);
    out << "NEV\tNEMZETISEG\tSZUL_EV\tSZUL_HELY\tELH_EV\tELH_HELY\tTEVEKENYSEG\tLEIRAS\n"
           "Platón\tógörög\t-427\tAthén\t-347\tAthén\tfilozófus\tLeírás.\n"
           "Nádas Péter\tmagyar\t1942\tBudapest\t\t\tíró\tLeírás.\n";
  }
  // Cards are numbered by data row from 001, and each must equal what the painter draws for an
  // author with the same file line number and fields.
  test::ToolRun run = test::RunProgram({PORTRAIT_CARDS_PATH, tsv.string(), cards.string()}, dir);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "portrait_cards: 2 cards in " + cards.string() + "\n");
  EXPECT_EQ(test::ReadText(cards / "001.jpg"), FPainter->Draw(Author(2, "Platón", "-427", "-347")).toStdString());
  EXPECT_EQ(test::ReadText(cards / "002.jpg"), FPainter->Draw(Author(3, "Nádas Péter", "1942", "")).toStdString());
  EXPECT_FALSE(fs::exists(cards / "003.jpg"));

  {
    std::ofstream out(tsv, std::ios::binary | std::ios::app);
    out << "Szókratész\tógörög\tkb. -470\tAthén\t-399\tAthén\tfilozófus\tLeírás.\n";
  }
  run = test::RunProgram({PORTRAIT_CARDS_PATH, tsv.string(), cards.string()}, dir);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "portrait_cards: authors file, line 4: SZUL_EV \"kb. -470\" is not a year\n");
  // With the cards directory argument left out, the program also exits with 1 and reports on a
  // single line.
  run = test::RunProgram({PORTRAIT_CARDS_PATH, tsv.string()}, dir);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(test::Lines(run.Err).size(), 1u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lyravox

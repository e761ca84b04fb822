/*
 * Builds the about page from fixed geometry. A table of rows gives each line its text, style, top
 * and height, and each becomes a centred plain-text label stored at its Line index for LineLabel.
 * Link lines then get a pointing cursor, a hint and a ClickWatcher handler. The credit is a
 * separate strip whose horizontal layout centres a caption and a linked source name together.
 */
#include "app/window/about_page.h"

#include <QHBoxLayout>
#include <QLabel>

#include <functional>

#include "app/window/click_watcher.h"
#include "app/window/hint.h"
#include "app/window/open_link.h"
#include "app/window/window_colours.h"

namespace lyravox {

namespace {

// The lines are centred on the page, each this wide.
constexpr int kLineWidth = 646;
// With kLineWidth, every line spans x 13 to 659.
constexpr int kLeft = 13;

// Built once on first call and shared by every site link.
const QString& SiteHint() {
  static const QString hint = QStringLiteral("Cím behívása Internet programba !");
  return hint;
}

// Zero-initialised fields are not used; every use below sets all five.
struct LineStyle {
  QRgb Colour;
  int PointSize;  // 0: the page's own size
  bool Bold;
  bool Italic;
  bool Underline;
};

// Plain text, so texts from the about table are never read as markup. Starting from the parent's
// font lets a PointSize of 0 keep the page's size.
QLabel* MakeLabel(QWidget& parent, const QString& text, const LineStyle& style) {
  auto* label = new QLabel(text, &parent);
  label->setTextFormat(Qt::PlainText);
  QFont font = parent.font();
  if (style.PointSize > 0) font.setPointSize(style.PointSize);
  font.setBold(style.Bold);
  font.setItalic(style.Italic);
  font.setUnderline(style.Underline);
  label->setFont(font);
  SetTextColour(*label, style.Colour);
  return label;
}

// The label is the connection's context, so the handler is disconnected when the label is
// destroyed.
void MakeLink(QLabel& label, const QString& hint, std::function<void()> open) {
  label.setCursor(Qt::PointingHandCursor);
  SetHint(label, hint);
  QObject::connect(&ClickWatcher::Watch(label), &ClickWatcher::Clicked, &label, std::move(open));
}

// target is copied into the handler, so it outlives the caller's string.
void MakeWebLink(QLabel& label, const QString& target, const QString& hint) {
  MakeLink(label, hint, [target] { OpenWebLink(target); });
}

}  // namespace

AboutPage::AboutPage(const AboutTexts& texts, QWidget* parent) : QWidget(parent) {
  const LineStyle contact{kTeal, 0, false, false, false};
  const LineStyle link{kBlue, 0, false, false, true};
  struct Row {
    Line Which;
    QString Text;
    LineStyle Style;
    int Top;
    int Height;
  };
  // QHash::value gives an empty string for a missing key, so a key absent from the texts leaves
  // its line blank rather than failing.
  const Row rows[] = {
      {Line::Title, QStringLiteral("Lyravox"), {kHotLight, 22, true, false, false}, 36, 40},
      {Line::Maker, texts.value(QStringLiteral("maker")), {0xFF000000, 14, true, true, false}, 88, 28},
      {Line::Address, texts.value(QStringLiteral("address")), contact, 150, 18},
      {Line::Telephone, texts.value(QStringLiteral("telephone")), contact, 172, 18},
      {Line::Email, texts.value(QStringLiteral("email")), link, 194, 18},
      {Line::HomePage, texts.value(QStringLiteral("home_page")), link, 236, 18},
      {Line::SecondSite, texts.value(QStringLiteral("second_site")), link, 258, 18},
      {Line::ThirdSite, texts.value(QStringLiteral("third_site")), link, 280, 18},
      {Line::AppStore, QStringLiteral("Android alkalmazások - Google Play "), link, 322, 18},
  };
  // Each label is stored by its row's Which, not by its position in the table. Credit and
  // CreditSource are filled after the loop, so every slot of FLines is set.
  for (const Row& row : rows) {
    QLabel* label = MakeLabel(*this, row.Text, row.Style);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(kLeft, row.Top, kLineWidth, row.Height);
    FLines[static_cast<size_t>(row.Which)] = label;
  }
  // The address opened is the email value itself, the same text the line shows.
  MakeLink(*LineLabel(Line::Email), QStringLiteral("E-mail küldése a készítőnek !"),
           [email = texts.value(QStringLiteral("email"))] { OpenMailTo(email); });
  MakeWebLink(*LineLabel(Line::HomePage), texts.value(QStringLiteral("home_page")), SiteHint());
  MakeWebLink(*LineLabel(Line::SecondSite), texts.value(QStringLiteral("second_site")), SiteHint());
  MakeWebLink(*LineLabel(Line::ThirdSite), texts.value(QStringLiteral("third_site")), SiteHint());
  // This line shows fixed text but opens the value under "app_store".
  MakeWebLink(*LineLabel(Line::AppStore), texts.value(QStringLiteral("app_store")), SiteHint());

  // The credit is two pieces, caption and link, centred together on one line.
  auto* credit = new QWidget(this);
  // The strip shares the lines' left edge and width at top 380.
  credit->setGeometry(kLeft, 380, kLineWidth, 18);
  auto* layout = new QHBoxLayout(credit);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  QLabel* caption = MakeLabel(*credit, QStringLiteral("* Adatok forrása nagyrészben:"),
                              {kGrey, 0, false, false, false});
  QLabel* source = MakeLabel(*credit, texts.value(QStringLiteral("source_name")),
                             {kGrey, 0, false, false, true});
  MakeWebLink(*source, texts.value(QStringLiteral("source_link")), SiteHint());
  // The equal stretches on both sides centre the caption and the source, 4 pixels apart.
  layout->addStretch();
  layout->addWidget(caption);
  layout->addWidget(source);
  layout->addStretch();
  // The caption stands for the Credit line, and the linked name for CreditSource.
  FLines[static_cast<size_t>(Line::Credit)] = caption;
  FLines[static_cast<size_t>(Line::CreditSource)] = source;
}

}  // namespace lyravox

#include "app/window/ad_box.h"

#include <QLabel>

#include "app/window/click_watcher.h"
#include "app/window/fitted_text.h"
#include "app/window/window_colours.h"

namespace lyravox {

namespace {

// Smaller than this the text would be hard to read; it is cut instead.
constexpr double kSmallestTextPointSize = 6.5;

QLabel* AddLine(AdBox& box, const QRect& geometry, QRgb colour, bool bold, bool underline) {
  auto* line = new QLabel(&box);
  line->setGeometry(geometry);
  // The texts come from the ad store: shown as they are, never read as markup.
  line->setTextFormat(Qt::PlainText);
  // Set in full, so that the box's bold caption font does not reach the lines.
  QFont font = box.font();
  font.setBold(bold);
  font.setUnderline(underline);
  line->setFont(font);
  SetTextColour(*line, colour);
  QObject::connect(&ClickWatcher::Watch(*line), &ClickWatcher::Clicked, &box,
                   &AdBox::LineClicked);
  return line;
}

}  // namespace

AdBox::AdBox(QWidget* parent) : QGroupBox(QStringLiteral(" Hirdetés "), parent) {
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(kCream));
  palette.setColor(QPalette::WindowText, QColor::fromRgba(kNavy));
  setPalette(palette);
  QFont caption = font();
  caption.setBold(true);
  setFont(caption);
  setCursor(Qt::PointingHandCursor);
  connect(&ClickWatcher::Watch(*this), &ClickWatcher::Clicked, this, &AdBox::BoxClicked);

  FTitle = AddLine(*this, QRect(16, 20, 481, 16), kPurple, true, false);
  // Room for three wrapped lines, which the text's three pieces of up to 120 characters
  // each fill at a slightly smaller size.
  FText = AddLine(*this, QRect(16, 37, 645, 39), kBlue, false, false);
  FText->setWordWrap(true);
  FText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FTextFont = FText->font();
  FLink = AddLine(*this, QRect(16, 78, 481, 16), kGreen, false, true);
}

void AdBox::SetBanner(const QString& title, const QString& text, const QString& link) {
  SetElidedText(*FTitle, title);
  SetFittedText(*FText, text, FTextFont, kSmallestTextPointSize);
  SetElidedText(*FLink, link);
  FLinkTarget = link;
}

}  // namespace lyravox

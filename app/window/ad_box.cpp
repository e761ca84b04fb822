#include "app/window/ad_box.h"

#include <QLabel>

#include "app/window/click_watcher.h"
#include "app/window/window_colours.h"

namespace lyravox {

namespace {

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
  FText = AddLine(*this, QRect(16, 38, 645, 25), kBlue, false, false);
  FText->setWordWrap(true);
  FText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FLink = AddLine(*this, QRect(16, 68, 481, 16), kGreen, false, true);
}

void AdBox::SetBanner(const QString& title, const QString& text, const QString& link) {
  FTitle->setText(title);
  FText->setText(text);
  FLink->setText(link);
}

void AdBox::Clear() {
  SetBanner(QString(), QString(), QString());
}

}  // namespace lyravox

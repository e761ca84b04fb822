/*
 * Lays out the search page with absolute pixel geometry in a single column at kLeft, kWidth wide,
 * with two sunken rules separating its groups. The controls are only created and exposed through
 * the getters; nothing here connects them.
 */
#include "app/window/search_page.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/window/hint.h"

namespace lyravox {

namespace {

// Every control of the page stands in one column.
constexpr int kLeft = 48;
constexpr int kWidth = 569;

QFont Bold(const QWidget& widget) {
  QFont font = widget.font();
  font.setBold(true);
  return font;
}

void AddRule(QWidget& page, int top) {
  auto* rule = new QFrame(&page);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  rule->setGeometry(kLeft, top, kWidth, 2);
}

}  // namespace

SearchPage::SearchPage(QWidget* parent) : QWidget(parent) {
  auto* caption = new QLabel(QStringLiteral("Keresendő kifejezés:"), this);
  caption->setFont(Bold(*this));
  caption->setGeometry(kLeft, 80, kWidth, 16);

  FPhrase = new QLineEdit(this);
  FPhrase->setFont(Bold(*this));
  FPhrase->setGeometry(kLeft, 99, kWidth, 21);

  FSearch = new QPushButton(QStringLiteral("Keresés indítása"), this);
  FSearch->setGeometry(kLeft, 144, kWidth, 25);
  SetHint(*FSearch, QStringLiteral("Keresés indítása !"));

  AddRule(*this, 192);

  // The counter follows its caption on the same line.
  auto* result = new QLabel(QStringLiteral("Keresés eredménye /találat/:"), this);
  // adjustSize sizes the caption to its text, so the counter can start right after it.
  result->adjustSize();
  result->setGeometry(kLeft, 256, result->width(), 16);
  FHits = new QLabel(QStringLiteral("0"), this);
  FHits->setFont(Bold(*this));
  // right() is the last pixel inside the caption, so the counter starts 9 pixels past its end and
  // stretches to the column's right edge at kLeft + kWidth = 617.
  const int hitsLeft = result->geometry().right() + 9;
  FHits->setGeometry(hitsLeft, 256, kLeft + kWidth - hitsLeft, 16);

  AddRule(*this, 336);

  FReset = new QPushButton(QStringLiteral("Korábbi keresés törlése /alaphelyzet/"), this);
  FReset->setGeometry(kLeft, 400, kWidth, 25);
}

}  // namespace lyravox

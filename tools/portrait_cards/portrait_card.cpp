#include "portrait_cards/portrait_card.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "portrait_cards/portrait_palette.h"
#include "portrait_cards/portrait_text.h"

namespace lyravox {

namespace {

constexpr const char* kFontFiles[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                      "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
constexpr int kJpegQuality = 88;

// The layout, in pixels of the card.
constexpr qreal kFrameInset = 7.5;  // half a pixel in, so the one-pixel line is crisp
constexpr qreal kTextMargin = 20;
constexpr qreal kInitialsCentre = 96;
constexpr qreal kInitialsPixels[] = {100, 86, 68};  // by the number of letters
constexpr qreal kRuleY = 178.5;
constexpr qreal kRuleHalfWidth = 18;
constexpr qreal kLowerTop = 186;
constexpr qreal kLowerBottom = 258;
constexpr int kNamePixels = 15;
constexpr int kNameMaxLines = 3;
constexpr int kYearPixels = 12;
constexpr qreal kYearGap = 5;

QFont CardFont(const QString& family, qreal pixels, QFont::Weight weight) {
  QFont font(family);
  // Pixels, not points, so that no screen resolution enters; greyscale smoothing, so
  // that no desktop's subpixel order does.
  font.setPixelSize(qRound(pixels));
  font.setWeight(weight);
  font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

struct TLineSplit {
  qreal Widest = 0;
  QStringList Lines;
};

// The split of words[from..] into exactly `count` lines that fit whose widest line is
// the narrowest, so that a name breaks into even lines rather than leaving one word
// alone beneath a full line.
std::optional<TLineSplit> EvenSplit(const QStringList& words, qsizetype from, int count, const QFontMetricsF& metrics,
                                    qreal width) {
  if (count == 1) {
    const QString line = words.mid(from).join(u' ');
    const qreal advance = metrics.horizontalAdvance(line);
    if (advance > width) return std::nullopt;
    return TLineSplit{advance, {line}};
  }
  std::optional<TLineSplit> best;
  for (qsizetype end = from + 1; end <= words.size() - (count - 1); ++end) {
    const QString line = words.mid(from, end - from).join(u' ');
    const qreal advance = metrics.horizontalAdvance(line);
    if (advance > width) break;
    std::optional<TLineSplit> rest = EvenSplit(words, end, count - 1, metrics, width);
    if (!rest || (best && std::max(advance, rest->Widest) >= best->Widest)) continue;
    rest->Lines.prepend(line);
    best = TLineSplit{std::max(advance, rest->Widest), rest->Lines};
  }
  return best;
}

// As few even lines as hold the text; a text that no allowed number of lines holds is
// filled greedily and what does not fit ends in an ellipsis.
QStringList WrapLines(const QString& text, const QFontMetricsF& metrics, qreal width, int maxLines) {
  const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
  for (int count = 1; count <= std::min<qsizetype>(maxLines, words.size()); ++count)
    if (const std::optional<TLineSplit> split = EvenSplit(words, 0, count, metrics, width)) return split->Lines;

  QStringList lines;
  for (const QString& word : words) {
    if (!lines.isEmpty() && metrics.horizontalAdvance(lines.back() + u' ' + word) <= width)
      lines.back() += u' ' + word;
    else
      lines << word;
  }
  if (lines.size() > maxLines) {
    const QString rest = lines.mid(maxLines - 1).join(u' ');
    lines = lines.mid(0, maxLines - 1);
    lines << rest;
  }
  for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideRight, width);
  return lines;
}

void DrawCentredLine(QPainter& painter, const QString& text, qreal baseline) {
  const qreal width = QFontMetricsF(painter.font()).horizontalAdvance(text);
  painter.drawText(QPointF((kPortraitCardWidth - width) / 2, baseline), text);
}

void DrawInitials(QPainter& painter, const QString& family, const QString& initials) {
  if (initials.isEmpty()) return;
  const qsizetype letters = initials.toUcs4().size();
  qreal pixels = kInitialsPixels[std::min<qsizetype>(letters, std::size(kInitialsPixels)) - 1];
  const qreal room = kPortraitCardWidth - 2 * (kTextMargin + 6);
  QFont font = CardFont(family, pixels, QFont::Bold);
  // Wide capitals (W, M) could still overflow; shrink until they fit.
  while (QFontMetricsF(font).horizontalAdvance(initials) > room && pixels > 24) {
    pixels -= 2;
    font = CardFont(family, pixels, QFont::Bold);
  }
  painter.setFont(font);
  // Capitals sit on the baseline and reach the cap height: centre that band, so that an
  // accent rises above it as it would in print.
  DrawCentredLine(painter, initials, kInitialsCentre + QFontMetricsF(font).capHeight() / 2);
}

}  // namespace

TPortraitCardPainter::TPortraitCardPainter() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    throw std::logic_error("portrait cards are drawn inside a QGuiApplication");
  for (const char* path : kFontFiles) {
    const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(path));
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
      throw std::runtime_error(std::string("cannot load the font ") + path + " (Debian package fonts-dejavu-core)");
    FFamily = families.front();
  }
}

QByteArray TPortraitCardPainter::Draw(const QString& name, const QString& yearLine) const {
  const TPortraitPalette palette = PortraitPaletteFor(name);
  QImage image(kPortraitCardWidth, kPortraitCardHeight, QImage::Format_RGB32);
  image.fill(palette.Background);
  {
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    painter.setPen(QPen(palette.Line, 1));
    painter.drawRect(QRectF(kFrameInset, kFrameInset, kPortraitCardWidth - 2 * kFrameInset,
                            kPortraitCardHeight - 2 * kFrameInset));
    painter.drawLine(QPointF(kPortraitCardWidth / 2.0 - kRuleHalfWidth, kRuleY),
                     QPointF(kPortraitCardWidth / 2.0 + kRuleHalfWidth, kRuleY));

    painter.setPen(palette.Initials);
    DrawInitials(painter, FFamily, PortraitInitials(name));

    // The name and the years form one block, centred in the space below the rule.
    const QFont nameFont = CardFont(FFamily, kNamePixels, QFont::Normal);
    const QFont yearFont = CardFont(FFamily, kYearPixels, QFont::Normal);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF yearMetrics(yearFont);
    const QStringList lines =
        WrapLines(PortraitDisplayName(name), nameMetrics, kPortraitCardWidth - 2 * kTextMargin, kNameMaxLines);
    qreal height = lines.size() * nameMetrics.lineSpacing();
    if (!yearLine.isEmpty()) height += kYearGap + yearMetrics.height();
    qreal top = kLowerTop + (kLowerBottom - kLowerTop - height) / 2;

    painter.setFont(nameFont);
    painter.setPen(palette.Ink);
    for (const QString& line : lines) {
      DrawCentredLine(painter, line, top + nameMetrics.ascent());
      top += nameMetrics.lineSpacing();
    }
    if (!yearLine.isEmpty()) {
      painter.setFont(yearFont);
      painter.setPen(palette.Faint);
      DrawCentredLine(painter, yearLine, top + kYearGap + yearMetrics.ascent());
    }
  }

  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(kJpegQuality);
  if (!writer.write(image)) throw std::runtime_error("cannot encode the card: " + writer.errorString().toStdString());
  return bytes;
}

QByteArray TPortraitCardPainter::Draw(const TLexiconAuthor& author) const {
  return Draw(QString::fromStdString(author.Nev), PortraitYearLine(author));
}

}  // namespace lyravox

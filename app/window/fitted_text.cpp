#include "app/window/fitted_text.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTextLayout>

#include <limits>
#include <vector>

namespace lyravox {
namespace {

// Whether text wrapped at words stays inside a box of width × height in font. A word
// longer than a line would stick out to the right.
bool Fits(const QFont& font, int width, int height, const QString& text) {
  const QRect drawn = QFontMetrics(font).boundingRect(
      QRect(0, 0, width, std::numeric_limits<int>::max() / 2), Qt::TextWordWrap, text);
  return drawn.width() <= width && drawn.height() <= height;
}

// text as it fits a box of width × height in font, wrapped at words: whole lines as long
// as there is room, the last one cut with "…".
QString ElidedWrappedText(const QFont& font, int width, int height, const QString& text) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  std::vector<int> lineStarts;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    lineStarts.push_back(line.textStart());
  }
  layout.endLayout();

  const QFontMetrics metrics(font);
  QString shown;
  for (const int start : lineStarts) {
    const QString candidate =
        text.left(start) + metrics.elidedText(text.mid(start), Qt::ElideRight, width);
    if (!shown.isEmpty() && !Fits(font, width, height, candidate)) break;
    shown = candidate;
  }
  return shown;
}

}  // namespace

void SetElidedText(QLabel& line, const QString& text) {
  line.setText(line.fontMetrics().elidedText(text, Qt::ElideRight, line.contentsRect().width()));
}

void SetFittedText(QLabel& line, const QString& text, const QFont& font,
                   double smallestPointSize) {
  const QRect area = line.contentsRect();
  QFont fitted = font;
  for (double size = font.pointSizeF(); size >= smallestPointSize; size -= 0.5) {
    fitted.setPointSizeF(size);
    if (Fits(fitted, area.width(), area.height(), text)) {
      line.setFont(fitted);
      line.setText(text);
      return;
    }
  }
  fitted.setPointSizeF(smallestPointSize);
  line.setFont(fitted);
  line.setText(ElidedWrappedText(fitted, area.width(), area.height(), text));
}

}  // namespace lyravox

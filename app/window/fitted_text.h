#pragma once

#include <QFont>
#include <QString>

class QLabel;

namespace lyravox {

// A text too long for its line is cut at the end with "…", never in the middle of a
// letter; a text that fits is shown whole.
void SetElidedText(QLabel& line, const QString& text);

// Shows text in a word-wrapped line of fixed size: in font when it fits, else in the
// largest size of font down to smallestPointSize at which it fits whole, else at that
// size cut with "…" after the last line there is room for.
void SetFittedText(QLabel& line, const QString& text, const QFont& font,
                   double smallestPointSize);

}  // namespace lyravox

#pragma once

// A portrait card stands in for an author's photograph: the monogram large on a colour
// of the author's own, the name and the years small beneath. The detail window shows
// it unscaled, so it is drawn at the size it is shown.

#include <QByteArray>
#include <QString>

#include "lexicon_source/lexicon_authors.h"

namespace lyravox {

inline constexpr int kPortraitCardWidth = 220;
inline constexpr int kPortraitCardHeight = 273;

class TPortraitCardPainter {
 public:
  // Registers DejaVu Sans, regular and bold, from the files of the Debian package
  // fonts-dejavu-core, so that a card looks the same whatever else a machine has
  // installed. Needs a QGuiApplication; throws std::runtime_error when a font is missing.
  TPortraitCardPainter();

  // The card as JPEG bytes: the same input gives the same bytes.
  QByteArray Draw(const QString& name, const QString& yearLine) const;
  QByteArray Draw(const TLexiconAuthor& author) const;

 private:
  QString FFamily;
};

}  // namespace lyravox

/*
 * Splits "short|long" hints at the first bar into a tooltip and a status tip, for widgets and
 * actions alike.
 */
#include "app/window/hint.h"

#include <QAction>
#include <QWidget>

namespace lyravox {

QString ShortHint(const QString& hint) {
  return hint.section(QLatin1Char('|'), 0, 0);
}

QString LongHint(const QString& hint) {
  const qsizetype bar = hint.indexOf(QLatin1Char('|'));
  // Only the first bar splits: "a|b|c" gives "b|c" here, while ShortHint gives "a".
  return bar < 0 ? hint : hint.mid(bar + 1);
}

void SetHint(QWidget& widget, const QString& hint) {
  widget.setToolTip(ShortHint(hint));
  widget.setStatusTip(LongHint(hint));
}

void SetHint(QAction& action, const QString& hint) {
  action.setToolTip(ShortHint(hint));
  action.setStatusTip(LongHint(hint));
}

}  // namespace lyravox

#include "app/window/clock_text.h"

namespace lyravox {

namespace {

// The format without its time-zone fields ("t", "tt", ...); text in single quotes is
// literal and stays as it is.
QString WithoutTimeZone(const QString& format) {
  QString kept;
  bool quoted = false;
  for (const QChar c : format) {
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (quoted || c != QLatin1Char('t')) kept += c;
  }
  return kept.simplified();
}

}  // namespace

QString ClockText(const QDateTime& moment, const QLocale& locale) {
  return locale.toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(moment.time(), WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

}  // namespace lyravox

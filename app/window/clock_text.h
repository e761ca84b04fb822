#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace lyravox {

// What the status bar's clock shows: the date in the locale's short format and the time
// in its long format, as the desktop writes them. The desktop's long time has seconds
// but no time zone, which Qt's long format adds; the zone is left out.
QString ClockText(const QDateTime& moment, const QLocale& locale);

}  // namespace lyravox

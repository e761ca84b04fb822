/*
 * Builds the ad schedule's filter text from the local date and time by plain string concatenation,
 * picking the weekday column from a fixed table.
 */
#include "app/ads/schedule_filter.h"

namespace lyravox {
namespace {

// The schedule's weekday columns, Monday first as Qt numbers the days (1 to 7).
QString WeekdayColumn(const QDate& date) {
  static const char* const columns[] = {"HETFO",  "KEDD",    "SZERDA",  "CSUTORTOK",
                                        "PENTEK", "SZOMBAT", "VASARNAP"};
  // dayOfWeek answers 1 for Monday to 7 for Sunday, so Saturday, 6, picks index 5, SZOMBAT.
  return QLatin1String(columns[date.dayOfWeek() - 1]);
}

}  // namespace

QString ScheduleFilterText(const QDateTime& now, TAdKind kind) {
  // Zero-padded, so text order matches date order: 2018.09.15 sorts before 2018.10.01.
  const QString day = now.date().toString(QStringLiteral("yyyy.MM.dd"));
  const QString time = now.time().toString(QStringLiteral("HH:mm"));
  return QStringLiteral("(DATKEZD <= '") + day + QStringLiteral("') and (DATVEG >= '") + day +
         QStringLiteral("') and (NAPIMEGJKEZDTIME <= '") + time +
         QStringLiteral("') and (NAPIMEGJVEGETIME >='") + time + QStringLiteral("') and (TIP = ") +
         QString::number(static_cast<int>(kind)) + QStringLiteral(") and (") +
         WeekdayColumn(now.date()) + QStringLiteral(" = true) and (HATRALEVOKLIKK > 0)");
}

}  // namespace lyravox

#pragma once

#include <QDateTime>
#include <QString>

namespace lyravox {

// The schedule's TIP values.
enum class TAdKind { Banner = 1, Popup = 3 };

// The schedule filter for ads of kind that may run at now (local time): running
// campaign, inside the daily window, allowed on now's weekday, clicks left. The text is
// fixed to the character, down to the missing blank after "NAPIMEGJVEGETIME >=", e.g.
// for a banner on Saturday 15 September 2018 at 10:05:
//
//   (DATKEZD <= '2018.09.15') and (DATVEG >= '2018.09.15') and
//   (NAPIMEGJKEZDTIME <= '10:05') and (NAPIMEGJVEGETIME >='10:05') and (TIP = 1) and
//   (SZOMBAT = true) and (HATRALEVOKLIKK > 0)
//
// (one line in truth). The daily window is compared by the minute: an ad whose window
// ends at 10:05:00 still runs at 10:05:59.
QString ScheduleFilterText(const QDateTime& now, TAdKind kind);

}  // namespace lyravox

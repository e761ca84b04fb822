#pragma once

#include <QLoggingCategory>

namespace lyravox {

// What the ads do, for whoever runs the program and wants to know why the built-in ads
// show or where a count went: "lyravox.ads", silent unless switched on, as with
// QT_LOGGING_RULES="lyravox.ads.debug=true". Debug messages name each ad put on screen
// ("banner ad 3", "popup ad 12"), each count as it arrives or is kept for later, and
// each failure of the ad store that the program rode out.
Q_DECLARE_LOGGING_CATEGORY(AdsLog)

}  // namespace lyravox

/*
 * Defines the ads' logging category, with debug messages off by default.
 */
#include "app/ads/ads_log.h"

namespace lyravox {

Q_LOGGING_CATEGORY(AdsLog, "lyravox.ads", QtInfoMsg)

}  // namespace lyravox

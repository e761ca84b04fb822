#pragma once

#include <QString>

#include <vector>

namespace lyravox {

// A built-in banner ad, shown while the ad store cannot be reached.
struct TFallbackAd {
  QString Title;
  QString Description;
  QString Link;
};

// The built-in ads from the program's resource ":/data/ads/fallback.tsv" (UTF-8, tab
// separated, the header line CIM, LEIRAS, LINK first; data/README.md). The resource is
// part of the build, so a missing or malformed one is a broken build: throws
// std::runtime_error, also when it holds no ad.
std::vector<TFallbackAd> ReadFallbackAds();

}  // namespace lyravox

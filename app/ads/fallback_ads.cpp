/*
 * Reads the built-in banner ads from a tab-separated resource, checking the header and that every
 * line after it has exactly three fields.
 */
#include "app/ads/fallback_ads.h"

#include <QFile>
#include <QStringList>

#include <stdexcept>

namespace lyravox {

std::vector<TFallbackAd> ReadFallbackAds() {
  QFile file(QStringLiteral(":/data/ads/fallback.tsv"));
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("the built-in ads are missing from the program");
  // Empty lines are skipped, so a trailing newline adds no ad. The i in the error message counts
  // the first ad line after the header as 1.
  const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  if (lines.isEmpty() || lines.front() != QStringLiteral("CIM\tLEIRAS\tLINK"))
    throw std::runtime_error("the built-in ads do not start with their header line");

  std::vector<TFallbackAd> ads;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QStringList fields = lines[i].split(u'\t');
    if (fields.size() != 3)
      throw std::runtime_error("built-in ad " + std::to_string(i) + " has not three fields");
    ads.push_back({fields[0], fields[1], fields[2]});
  }
  if (ads.empty()) throw std::runtime_error("the program has no built-in ads");
  return ads;
}

}  // namespace lyravox

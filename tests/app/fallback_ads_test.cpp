/*
 * Checks that the built-in fallback ads are the shipped TSV file, line by line. Each ad, joined as
 * title, tab, description, tab, link, must equal the file line one past its own index, because the
 * file's first line is not an ad.
 */
#include "app/ads/fallback_ads.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace lyravox {
namespace {

TEST(FallbackAds, AreTheShippedFileLineByLine) {
  std::ifstream in(std::filesystem::path(LYRAVOX_DATA_DIR) / "ads" / "fallback.tsv");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  const QStringList lines =
      QString::fromStdString(text.str()).split(u'\n', Qt::SkipEmptyParts);

  const std::vector<TFallbackAd> ads = ReadFallbackAds();
  ASSERT_EQ(ads.size(), 8u);
  // Nine non-empty lines are the first line plus eight ads. SkipEmptyParts drops the empty piece
  // after a trailing newline.
  ASSERT_EQ(lines.size(), 9);
  for (size_t i = 0; i < ads.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(ads[i].Title.isEmpty());
    EXPECT_TRUE(ads[i].Link.startsWith(QStringLiteral("https://")));
    EXPECT_EQ(ads[i].Title + u'\t' + ads[i].Description + u'\t' + ads[i].Link,
              lines[static_cast<qsizetype>(i) + 1]);
  }
}

}  // namespace
}  // namespace lyravox

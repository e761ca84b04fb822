/*
 * Tests the two halves of the ad store's filtering. ScheduleFilterText turns a moment and an ad
 * kind into a condition on the date range, the minute of the day, the kind number, the weekday
 * column and the remaining clicks. TAdFilter parses such text and throws EAdStoreError on bad
 * syntax; it also lists the columns the text names. Its Matches evaluates the filter against one
 * TMariaRecord, comparing each column in the type of the stored value, and throws when a literal
 * cannot be read in that type.
 */
#include "app/ads/ad_filter.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "app/ads/ad_store_error.h"
#include "app/ads/schedule_filter.h"

namespace lyravox {
namespace {

using std::chrono::seconds;

TEST(ScheduleFilterText, IsTheStoresFilterDownToTheMissingBlank) {
  // The time is cut to the minute (09:05:59.999 gives '09:05'), not rounded. The date uses dots.
  // Banner becomes TIP = 1. The expected text also keeps the missing blank after the second time's
  // ">=".
  const QDateTime saturday(QDate(2018, 9, 15), QTime(9, 5, 59, 999));
  EXPECT_EQ(ScheduleFilterText(saturday, TAdKind::Banner),
            QStringLiteral("(DATKEZD <= '2018.09.15') and (DATVEG >= '2018.09.15') and "
                           "(NAPIMEGJKEZDTIME <= '09:05') and (NAPIMEGJVEGETIME >='09:05') and "
                           "(TIP = 1) and (SZOMBAT = true) and (HATRALEVOKLIKK > 0)"));
  const QDateTime lateEvening(QDate(2031, 12, 31), QTime(23, 59));
  // Popup becomes TIP = 3. At 23:59 on the year's last day, the date and weekday stay on that day.
  EXPECT_EQ(ScheduleFilterText(lateEvening, TAdKind::Popup),
            QStringLiteral("(DATKEZD <= '2031.12.31') and (DATVEG >= '2031.12.31') and "
                           "(NAPIMEGJKEZDTIME <= '23:59') and (NAPIMEGJVEGETIME >='23:59') and "
                           "(TIP = 3) and (SZERDA = true) and (HATRALEVOKLIKK > 0)"));
}

TEST(ScheduleFilterText, NamesEachWeekdaysColumn) {
  // 2024-06-02 was a Sunday.
  const char* columns[] = {"VASARNAP", "HETFO",  "KEDD",   "SZERDA",
                           "CSUTORTOK", "PENTEK", "SZOMBAT"};
  // The seven days run from a Sunday, so columns is indexed by days after it and index 0 is
  // Sunday's column.
  for (int day = 0; day < 7; ++day) {
    const QDateTime now(QDate(2024, 6, 2).addDays(day), QTime(12, 0));
    SCOPED_TRACE(now.toString().toStdString());
    const QString text = ScheduleFilterText(now, TAdKind::Banner);
    EXPECT_TRUE(text.contains(QStringLiteral("(%1 = true)").arg(QLatin1String(columns[day]))))
        << text.toStdString();
  }
}

// The static column list is shared by every row, and values are given by position in its order. It
// holds a date, a time of day held as seconds, two integers, a text and bytes, so each comparison
// kind has a column.
TMariaRecord Row(std::vector<TMariaValue> values) {
  static const TMariaColumns columns = std::make_shared<const std::vector<QString>>(
      std::vector<QString>{QStringLiteral("DATKEZD"), QStringLiteral("NAPIMEGJVEGETIME"),
                           QStringLiteral("TIP"), QStringLiteral("HETFO"),
                           QStringLiteral("CIM"), QStringLiteral("KEP")});
  return TMariaRecord(columns, std::move(values));
}

TEST(AdFilter, ComparesEachColumnInItsOwnKind) {
  // The row holds a date, 16:00:00 as 57600 seconds, TIP 3, HETFO 1 (a boolean stored as an
  // integer), a text with an apostrophe, and two bytes.
  const TMariaRecord row = Row({QDate(2018, 9, 15), seconds(16 * 3600), qint64(3), qint64(1),
                                QStringLiteral("O'Hara"), QByteArray("\xFF\xD8", 2)});
  // The next-to-last case fixes precedence as not, then and, then or: (not TIP = 3) or (TIP = 3
  // and HETFO = false) is false or false, so false.
  const struct {
    const char* Filter;
    bool Matches;
  } cases[] = {
      // Dates as dates, in either spelling; not as texts ("2018.09.15" < "2018-10-01"
      // as text, but not as dates).
      {"DATKEZD <= '2018.09.15'", true},
      {"DATKEZD < '2018.09.15'", false},
      {"DATKEZD >= '2018-09-15'", true},
      {"DATKEZD > '2018.09.14'", true},
      {"DATKEZD < '2018-10-01'", true},
      // Times of day by the minute or the second.
      {"NAPIMEGJVEGETIME >='16:00'", true},
      {"NAPIMEGJVEGETIME >= '16:00:01'", false},
      {"NAPIMEGJVEGETIME > '9:59'", true},
      // Integers, also from a quoted text; booleans stored as integers.
      {"TIP = 3", true},
      {"TIP <> 3", false},
      {"TIP > -1", true},
      {"TIP = '3'", true},
      {"HETFO = true", true},
      {"HETFO = FALSE", false},
      // Texts, with a quote doubled inside the literal.
      {"CIM = 'O''Hara'", true},
      {"CIM > 'P'", false},
      // Joined, negated, grouped; keywords in any case.
      {"(TIP = 3) and (HETFO = true)", true},
      {"(TIP = 1) AND (HETFO = true)", false},
      {"(TIP = 1) or (HETFO = true)", true},
      {"not (TIP = 1)", true},
      {"not TIP = 3 or TIP = 3 and HETFO = false", false},
      {"((TIP = 3))", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Filter);
    EXPECT_EQ(TAdFilter(QString::fromUtf8(c.Filter)).Matches(row), c.Matches);
  }
}

TEST(AdFilter, NullSatisfiesNoComparison) {
  // In an all-null row, every comparison is false, even <> and equality with an empty text.
  const TMariaRecord row = Row({std::monostate(), std::monostate(), std::monostate(),
                                std::monostate(), std::monostate(), std::monostate()});
  for (const char* filter : {"DATKEZD <= '2018.09.15'", "DATKEZD > '2018.09.15'", "TIP <> 1",
                             "HETFO = false", "CIM = ''"}) {
    SCOPED_TRACE(filter);
    EXPECT_FALSE(TAdFilter(QString::fromUtf8(filter)).Matches(row));
  }
  // not of a null comparison is true, so null acts as plain false and does not spread through not.
  EXPECT_TRUE(TAdFilter(QStringLiteral("not (TIP = 1)")).Matches(row));
}

TEST(AdFilter, NamesTheColumnsItCompares) {
  // Columns gives each name once, in order of first use. The weekday column for this date is
  // HETFO.
  const TAdFilter filter(ScheduleFilterText(QDateTime(QDate(2018, 9, 17), QTime(8, 0)),
                                            TAdKind::Banner));
  const std::vector<QString> expected = {
      QStringLiteral("DATKEZD"),          QStringLiteral("DATVEG"),
      QStringLiteral("NAPIMEGJKEZDTIME"), QStringLiteral("NAPIMEGJVEGETIME"),
      QStringLiteral("TIP"),              QStringLiteral("HETFO"),
      QStringLiteral("HATRALEVOKLIKK")};
  EXPECT_EQ(filter.Columns(), expected);
}

TEST(AdFilter, RefusesTextThatIsNoFilter) {
  // Each of these fails while the filter is built, before any row is seen. The cases are an empty
  // text, a missing operand, unbalanced brackets, an unknown operator, a trailing and, an open
  // quote, a literal on the left, two comparisons with no joiner, and an integer too large for 64
  // bits.
  for (const char* text : {"", "TIP", "TIP =", "(TIP = 1", "TIP = 1)", "TIP == 1", "TIP = 1 and",
                           "TIP = 'open", "1 = TIP", "TIP ! 1", "true = TIP", "TIP = 1 TIP = 2",
                           "TIP = 99999999999999999999"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(TAdFilter(QString::fromUtf8(text)), EAdStoreError);
  }
}

TEST(AdFilter, RefusesComparisonsItCannotRead) {
  // These parse but throw on Matches, because columns and types are checked only against a row.
  // The cases are an unknown column, unreadable date text, an unquoted number against a date, an
  // hour of 25, a boolean against a time, a word against an integer, a number against a text, and
  // any comparison on the bytes column.
  const TMariaRecord row = Row({QDate(2018, 9, 15), seconds(60), qint64(1), qint64(0),
                                QStringLiteral("cím"), QByteArray("x")});
  for (const char* text : {"NINCS = 1", "DATKEZD <= 'tegnap'", "DATKEZD <= 20180915",
                           "NAPIMEGJVEGETIME > '25'", "NAPIMEGJVEGETIME > true", "TIP = 'egy'",
                           "CIM = 1", "KEP = 'x'"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(TAdFilter(QString::fromUtf8(text)).Matches(row), EAdStoreError);
  }
}

}  // namespace
}  // namespace lyravox

#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringView>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace lyravox {

// One column value as the ad store's client holds it: SQL NULL, an integer (booleans are
// TINYINT(1) and arrive as 0 or 1), a DATE, a TIME as signed seconds (MySQL times run
// past 24 hours and below zero), a text, or the bytes of a binary column.
using TMariaValue =
    std::variant<std::monostate, qint64, QDate, std::chrono::seconds, QString, QByteArray>;

using TMariaColumns = std::shared_ptr<const std::vector<QString>>;

// One row of a result, its columns found by name regardless of case as the server finds
// them. A record without values (no current row) answers NULL for every column it
// names, as a dataset with no rows reads.
class TMariaRecord {
public:
  TMariaRecord() = default;
  TMariaRecord(TMariaColumns columns, std::vector<TMariaValue> values);

  // Throws EAdStoreError for a column the result does not have.
  const TMariaValue& Value(QStringView column) const;
  bool HasColumn(QStringView column) const;
  bool Empty() const { return FValues.empty(); }

  // Typed reads, NULL answering the empty text, zero, false and no bytes. A value of
  // another kind throws EAdStoreError, except Text, which writes every kind out.
  QString Text(QStringView column) const;
  qint64 Integer(QStringView column) const;
  bool Flag(QStringView column) const;
  QByteArray Bytes(QStringView column) const;

private:
  std::optional<size_t> IndexOf(QStringView column) const;

  TMariaColumns FColumns;
  std::vector<TMariaValue> FValues;
};

}  // namespace lyravox

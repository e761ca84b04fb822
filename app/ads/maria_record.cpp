/*
 * Holds one fetched row as values beside a column-name list shared by every row of a result. A
 * column is found by a case-insensitive linear search, and its variant value is turned into the
 * kind the reader asks for.
 */
#include "app/ads/maria_record.h"

#include "app/ads/ad_store_error.h"

namespace lyravox {
namespace {

// Answered for every known column of a record without values, so Value can still return a
// reference.
const TMariaValue kNull;

// Overload set for std::visit.
template <class... Ts>
struct TOverloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
TOverloaded(Ts...) -> TOverloaded<Ts...>;

[[noreturn]] void WrongKind(QStringView column, const char* wanted) {
  throw EAdStoreError("column " + column.toString().toStdString() + " does not hold " +
                      wanted);
}

}  // namespace

TMariaRecord::TMariaRecord(TMariaColumns columns, std::vector<TMariaValue> values)
    : FColumns(std::move(columns)), FValues(std::move(values)) {}

std::optional<size_t> TMariaRecord::IndexOf(QStringView column) const {
  // A default-built record has no column list and so knows no column.
  if (FColumns) {
    for (size_t i = 0; i < FColumns->size(); ++i)
      if ((*FColumns)[i].compare(column, Qt::CaseInsensitive) == 0) return i;
  }
  return std::nullopt;
}

bool TMariaRecord::HasColumn(QStringView column) const { return IndexOf(column).has_value(); }

const TMariaValue& TMariaRecord::Value(QStringView column) const {
  const std::optional<size_t> index = IndexOf(column);
  if (!index) throw EAdStoreError("no column " + column.toString().toStdString());
  // The column is looked up first, so a record without values still throws for an unknown name.
  return FValues.empty() ? kNull : FValues[*index];
}

// Every kind has a written form, so Text throws only for an unknown column; a date reads as
// yyyy-MM-dd.
QString TMariaRecord::Text(QStringView column) const {
  return std::visit(
      TOverloaded{
          [](std::monostate) { return QString(); },
          [](qint64 number) { return QString::number(number); },
          [](const QDate& date) { return date.toString(Qt::ISODate); },
          [](std::chrono::seconds time) {
            // Example: -3725 seconds gives "-01:02:05". Hours are not wrapped, so 90000 seconds
            // gives "25:00:00".
            const qint64 all = time.count() < 0 ? -time.count() : time.count();
            return QStringLiteral("%1%2:%3:%4")
                .arg(time.count() < 0 ? QStringLiteral("-") : QString())
                .arg(all / 3600, 2, 10, QLatin1Char('0'))
                .arg(all / 60 % 60, 2, 10, QLatin1Char('0'))
                .arg(all % 60, 2, 10, QLatin1Char('0'));
          },
          [](const QString& text) { return text; },
          [](const QByteArray& bytes) { return QString::fromUtf8(bytes); },
      },
      Value(column));
}

qint64 TMariaRecord::Integer(QStringView column) const {
  const TMariaValue& value = Value(column);
  // NULL reads as 0, so a NULL flag reads as false.
  if (std::holds_alternative<std::monostate>(value)) return 0;
  if (const qint64* number = std::get_if<qint64>(&value)) return *number;
  WrongKind(column, "an integer");
}

bool TMariaRecord::Flag(QStringView column) const { return Integer(column) != 0; }

QByteArray TMariaRecord::Bytes(QStringView column) const {
  const TMariaValue& value = Value(column);
  if (std::holds_alternative<std::monostate>(value)) return {};
  if (const QByteArray* bytes = std::get_if<QByteArray>(&value)) return *bytes;
  // A text value is accepted as its UTF-8 bytes.
  if (const QString* text = std::get_if<QString>(&value)) return text->toUtf8();
  WrongKind(column, "bytes");
}

}  // namespace lyravox

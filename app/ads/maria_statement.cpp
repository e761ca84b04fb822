/*
 * Prepares one SQL statement on a connection, learns its result columns' kinds from the metadata,
 * and runs it with values bound from TMariaValue variants. Execute checks the parameter count,
 * binds and runs the statement, and for a statement with result columns buffers all rows and turns
 * them into TMariaRecords that share one column-name list. Text and binary columns are fetched in
 * two steps: the row fetch reports each length, then mysql_stmt_fetch_column copies that many
 * bytes. A column type the constructor's switch does not list makes preparing fail, so a fetch
 * only meets kinds it can bind.
 */
#include "app/ads/maria_statement.h"

#include <string>

#include "app/ads/ad_store_error.h"

namespace lyravox {
namespace {

// Storage for one parameter's bytes, alive until the statement has run.
struct TParameterBuffer {
  long long Integer = 0;
  MYSQL_TIME Time{};
  QByteArray Bytes;
};

MYSQL_TIME DateToMaria(const QDate& date) {
  MYSQL_TIME time{};
  time.year = static_cast<unsigned>(date.year());
  time.month = static_cast<unsigned>(date.month());
  time.day = static_cast<unsigned>(date.day());
  // Only the date fields are set; the time of day stays zero.
  time.time_type = MYSQL_TIMESTAMP_DATE;
  return time;
}

// Example: -3725 seconds becomes neg set, hour 1, minute 2, second 5. Hours above 23 are kept as
// they are, and day stays 0.
MYSQL_TIME SecondsToMaria(std::chrono::seconds seconds) {
  const long long all = seconds.count() < 0 ? -seconds.count() : seconds.count();
  MYSQL_TIME time{};
  time.neg = seconds.count() < 0;
  time.hour = static_cast<unsigned>(all / 3600);
  time.minute = static_cast<unsigned>(all / 60 % 60);
  time.second = static_cast<unsigned>(all % 60);
  time.time_type = MYSQL_TIMESTAMP_TIME;
  return time;
}

TMariaValue DateFromMaria(const MYSQL_TIME& time) {
  const QDate date(static_cast<int>(time.year), static_cast<int>(time.month),
                   static_cast<int>(time.day));
  // MySQL's zero date ("0000-00-00") is no day at all: it reads as NULL.
  if (!date.isValid()) return std::monostate();
  return date;
}

TMariaValue SecondsFromMaria(const MYSQL_TIME& time) {
  // The client may report a long time as days plus hours, so days are folded back into hours: day
  // 1, hour 2, minute 0, second 5 gives 93605 seconds.
  const long long all = (static_cast<long long>(time.day) * 24 + time.hour) * 3600 +
                        time.minute * 60LL + time.second;
  return std::chrono::seconds(time.neg ? -all : all);
}

// The client keeps a statement's buffered rows until they are freed; every way out of
// a fetch frees them.
class TResultGuard {
public:
  explicit TResultGuard(MYSQL_STMT* statement) : FStatement(statement) {}
  ~TResultGuard() { mysql_stmt_free_result(FStatement); }
  TResultGuard(const TResultGuard&) = delete;
  TResultGuard& operator=(const TResultGuard&) = delete;

private:
  MYSQL_STMT* FStatement;
};

}  // namespace

TMariaStatement::TMariaStatement(MYSQL* connection, std::string_view sql)
    : FStatement(mysql_stmt_init(connection)) {
  // No statement exists yet to carry the error, so it is read from the connection.
  if (FStatement == nullptr) throw EAdStoreError(mysql_error(connection), mysql_errno(connection));
  if (mysql_stmt_prepare(FStatement, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
    // The message is taken before the statement is closed, since it is held by the statement.
    const EAdStoreError error(mysql_stmt_error(FStatement), mysql_stmt_errno(FStatement));
    mysql_stmt_close(FStatement);
    throw error;
  }

  auto columns = std::make_shared<std::vector<QString>>();
  // There is no metadata for a statement that gives no rows, such as an UPDATE; FKinds then stays
  // empty and Execute fetches nothing.
  if (MYSQL_RES* metadata = mysql_stmt_result_metadata(FStatement)) {
    const unsigned count = mysql_num_fields(metadata);
    const MYSQL_FIELD* fields = mysql_fetch_fields(metadata);
    for (unsigned i = 0; i < count; ++i) {
      const MYSQL_FIELD& field = fields[i];
      switch (field.type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_YEAR:
          FKinds.push_back(TColumnKind::Integer);
          break;
        case MYSQL_TYPE_DATE:
          FKinds.push_back(TColumnKind::Date);
          break;
        case MYSQL_TYPE_TIME:
          FKinds.push_back(TColumnKind::Time);
          break;
        case MYSQL_TYPE_VARCHAR:
        case MYSQL_TYPE_VAR_STRING:
        case MYSQL_TYPE_STRING:
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
          // Character set 63 is "binary": the column holds bytes, not text.
          FKinds.push_back(field.charsetnr == 63 ? TColumnKind::Binary : TColumnKind::Text);
          break;
        // Any other type, such as DECIMAL or DATETIME, is refused here. The name is copied before
        // the metadata holding it is freed.
        default: {
          const std::string name = field.name;
          mysql_free_result(metadata);
          mysql_stmt_close(FStatement);
          throw EAdStoreError("column " + name + " is of a type the ad store does not read");
        }
      }
      columns->push_back(QString::fromUtf8(field.name));
    }
    mysql_free_result(metadata);
  }
  // Shared with every record this statement returns, so the rows do not each copy the names.
  FColumns = std::move(columns);
}

TMariaStatement::~TMariaStatement() { mysql_stmt_close(FStatement); }

void TMariaStatement::Fail() const {
  throw EAdStoreError(mysql_stmt_error(FStatement), mysql_stmt_errno(FStatement));
}

std::vector<TMariaRecord> TMariaStatement::Execute(const std::vector<TMariaValue>& parameters) {
  // A count mismatch is refused before anything is bound, since the client takes one bind for each
  // placeholder.
  if (mysql_stmt_param_count(FStatement) != parameters.size())
    throw EAdStoreError("the statement takes " +
                        std::to_string(mysql_stmt_param_count(FStatement)) +
                        " values, not " + std::to_string(parameters.size()));
  Run(parameters);
  // A statement without result columns is not fetched from.
  return FKinds.empty() ? std::vector<TMariaRecord>() : FetchAll();
}

void TMariaStatement::Run(const std::vector<TMariaValue>& parameters) {
  // Sized before any bind points into it, so the addresses taken below stay valid until the
  // statement has run.
  std::vector<TParameterBuffer> buffers(parameters.size());
  std::vector<MYSQL_BIND> binds(parameters.size());
  for (size_t i = 0; i < parameters.size(); ++i) {
    TParameterBuffer& buffer = buffers[i];
    MYSQL_BIND& bind = binds[i];
    const TMariaValue& value = parameters[i];
    if (std::holds_alternative<std::monostate>(value)) {
      // NULL needs no buffer, only its type.
      bind.buffer_type = MYSQL_TYPE_NULL;
    } else if (const qint64* number = std::get_if<qint64>(&value)) {
      buffer.Integer = *number;
      bind.buffer_type = MYSQL_TYPE_LONGLONG;
      bind.buffer = &buffer.Integer;
    } else if (const QDate* date = std::get_if<QDate>(&value)) {
      buffer.Time = DateToMaria(*date);
      bind.buffer_type = MYSQL_TYPE_DATE;
      bind.buffer = &buffer.Time;
    } else if (const auto* seconds = std::get_if<std::chrono::seconds>(&value)) {
      buffer.Time = SecondsToMaria(*seconds);
      bind.buffer_type = MYSQL_TYPE_TIME;
      bind.buffer = &buffer.Time;
    } else {
      const QString* text = std::get_if<QString>(&value);
      // Text is sent as its UTF-8 bytes, and a byte array goes unchanged as a BLOB.
      buffer.Bytes = text != nullptr ? text->toUtf8() : std::get<QByteArray>(value);
      bind.buffer_type = text != nullptr ? MYSQL_TYPE_STRING : MYSQL_TYPE_BLOB;
      bind.buffer = buffer.Bytes.data();
      bind.buffer_length = static_cast<unsigned long>(buffer.Bytes.size());
    }
  }
  // With no placeholders nothing is bound. A failed bind or execute throws through Fail with the
  // statement's own error.
  if ((!binds.empty() && mysql_stmt_bind_param(FStatement, binds.data()) != 0) ||
      mysql_stmt_execute(FStatement) != 0)
    Fail();
}

std::vector<TMariaRecord> TMariaStatement::FetchAll() {
  // All rows are buffered on the client first; the guard is set up only after this succeeds.
  if (mysql_stmt_store_result(FStatement) != 0) Fail();
  const TResultGuard guard(FStatement);

  const size_t count = FKinds.size();
  // One slot per column in each vector. The binds point into them, so none of them may grow once
  // bound.
  std::vector<MYSQL_BIND> binds(count);
  std::vector<long long> integers(count);
  // Date and time columns both use MYSQL_TIME, each column with its own slot.
  std::vector<MYSQL_TIME> times(count);
  std::vector<unsigned long> lengths(count);
  // my_bool is a char; std::vector<bool> would give no addresses.
  std::vector<my_bool> nulls(count);
  for (size_t i = 0; i < count; ++i) {
    MYSQL_BIND& bind = binds[i];
    bind.is_null = &nulls[i];
    bind.length = &lengths[i];
    switch (FKinds[i]) {
      case TColumnKind::Integer:
        bind.buffer_type = MYSQL_TYPE_LONGLONG;
        bind.buffer = &integers[i];
        break;
      case TColumnKind::Date:
        bind.buffer_type = MYSQL_TYPE_DATE;
        bind.buffer = &times[i];
        break;
      case TColumnKind::Time:
        bind.buffer_type = MYSQL_TYPE_TIME;
        bind.buffer = &times[i];
        break;
      case TColumnKind::Text:
      case TColumnKind::Binary:
        // No buffer: the fetch reports the length and each value is read on its own
        // below, however long it is.
        bind.buffer_type = MYSQL_TYPE_BLOB;
        break;
    }
  }
  if (mysql_stmt_bind_result(FStatement, binds.data()) != 0) Fail();

  std::vector<TMariaRecord> records;
  for (;;) {
    const int fetched = mysql_stmt_fetch(FStatement);
    if (fetched == MYSQL_NO_DATA) break;
    // MYSQL_DATA_TRUNCATED is expected here, because text and binary columns are bound without
    // room for their bytes.
    if (fetched != 0 && fetched != MYSQL_DATA_TRUNCATED) Fail();
    std::vector<TMariaValue> values(count);
    for (size_t i = 0; i < count; ++i) {
      // A NULL column keeps the monostate the values vector starts with.
      if (nulls[i]) continue;
      switch (FKinds[i]) {
        case TColumnKind::Integer:
          values[i] = static_cast<qint64>(integers[i]);
          break;
        case TColumnKind::Date:
          values[i] = DateFromMaria(times[i]);
          break;
        case TColumnKind::Time:
          values[i] = SecondsFromMaria(times[i]);
          break;
        case TColumnKind::Text:
        case TColumnKind::Binary: {
          // lengths holds the full length even though nothing was copied yet. An empty value skips
          // the column fetch and stays an empty text or byte array, unlike NULL.
          QByteArray bytes(static_cast<qsizetype>(lengths[i]), Qt::Uninitialized);
          if (!bytes.isEmpty()) {
            MYSQL_BIND column{};
            unsigned long length = 0;
            column.buffer_type = MYSQL_TYPE_BLOB;
            column.buffer = bytes.data();
            column.buffer_length = lengths[i];
            column.length = &length;
            // Offset 0 with buffer_length equal to the reported length copies the whole value at
            // once.
            if (mysql_stmt_fetch_column(FStatement, &column, static_cast<unsigned>(i), 0) != 0)
              Fail();
          }
          // Binary columns keep their raw bytes; text columns are decoded as UTF-8.
          if (FKinds[i] == TColumnKind::Text)
            values[i] = QString::fromUtf8(bytes);
          else
            values[i] = std::move(bytes);
          break;
        }
      }
    }
    // Every record shares FColumns with the statement.
    records.emplace_back(FColumns, std::move(values));
  }
  return records;
}

}  // namespace lyravox
